/*
 * Checks against a real X server that a window is found by the class half of WM_CLASS and is then
 * mapped, raised and focused. The fixture creates windows over its own connection, while the
 * lookup gets only the display's name, so requests must be flushed before the lookup and the
 * outcome is read back by querying the server.
 */
#include "app/window_lookup.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "x_server_test.h"

namespace {

// A private X server for the case, found through -displayfd rather than a guessed number.
class XServer : public XServerTest {
  protected:
    void SetUp() override {
        // Must come first: the members below are copied from x, which the base class sets up.
        XServerTest::SetUp();
        c = x.c;
        root = x.root;
        display = x.display;
    }

    // An unmapped top-level window with the given WM_CLASS ("instance\0class\0").
    xcb_window_t MakeWindow(const std::string& instance, const std::string& klass) {
        xcb_window_t w = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root, 0, 0, 50, 50, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        // The embedded nulls are part of the value and count in size(): "helper" with
        // "Tarnvex_mini" gives 7 + 13 = 20 bytes.
        std::string value = instance + '\0' + klass + '\0';
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            static_cast<uint32_t>(value.size()), value.data());
        // xcb only queues requests; unflushed, the window might not exist yet for another
        // connection.
        xcb_flush(c);
        return w;
    }

    bool IsViewable(xcb_window_t w) {
        // xcb replies are malloc'd, hence the free deleter. A failed request gives a null reply,
        // which reads as not viewable.
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> reply(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr),
            &std::free);
        return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    xcb_window_t Focus() {
        std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> reply(
            xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &std::free);
        return reply ? reply->focus : 0;
    }

    std::string display;
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
};

}  // namespace

TEST_F(XServer, WindowOfTheClassIsShownRaisedAndFocused) {
    // New windows go on top, so the stack starts as decoy, target, cover. Mapping alone would
    // leave the target beneath the cover.
    xcb_window_t decoy = MakeWindow("Tarnvex_mini", "Other");  // the instance name does not count
    xcb_window_t target = MakeWindow("helper", "Tarnvex_mini");
    xcb_window_t cover = MakeWindow("cover", "Cover");
    xcb_map_window(c, cover);
    xcb_flush(c);

    EXPECT_TRUE(ActivateX11WindowOfClass(display.c_str(), "Tarnvex_mini"));
    EXPECT_TRUE(IsViewable(target));
    EXPECT_FALSE(IsViewable(decoy));
    EXPECT_EQ(Focus(), target);

    // Raised above the window that covered it: last in the root's stacking order.
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr), &std::free);
    ASSERT_TRUE(tree);
    // Points into the reply's memory, so it is valid only while tree lives.
    xcb_window_t* kids = xcb_query_tree_children(tree.get());
    EXPECT_EQ(kids[xcb_query_tree_children_length(tree.get()) - 1], target);
}

TEST_F(XServer, NoWindowOfTheClassFindsNothing) {
    // The longer name begins with the one looked for, so a prefix match would fail here.
    MakeWindow("x", "Tarnvex_mini_2");
    EXPECT_FALSE(ActivateX11WindowOfClass(display.c_str(), "Tarnvex_mini"));
}

TEST(WindowLookup, OtherDisplaySystemsFindNothing) {
    // The test programs run on the offscreen platform.
    EXPECT_FALSE(ActivateWindowOfClass("Tarnvex_mini"));
}
