/*
 * Fills a button's colour slots with one of two fixed schemes; the button must not be null.
 */
#include "controls/button_schemes.h"

#include "controls/skin_button.h"

namespace {

constexpr COLORREF kBlue = 0x00FF0000;
constexpr COLORREF kWhite = 0x00FFFFFF;

}  // namespace

// SLOT_HOT_TEXT is not set here, so on a button that had ApplyBlueScheme before, nothing in this
// function takes back the white it put there.
void ApplyGreyScheme(CSkinButton* button) {
    button->SetSlotColor(CSkinButton::SLOT_HOT_BACK, kSchemeGrey, true);
    button->SetSlotColor(CSkinButton::SLOT_NORMAL_BACK, kSchemeGrey, true);
    button->SetSlotColor(CSkinButton::SLOT_NORMAL_TEXT, kSchemeBlack, true);
    button->SetSlotColor(CSkinButton::SLOT_FOCUS_BACK, kSchemeGrey, true);
}

void ApplyBlueScheme(CSkinButton* button) {
    button->SetSlotColor(CSkinButton::SLOT_HOT_BACK, kBlue, true);
    button->SetSlotColor(CSkinButton::SLOT_NORMAL_BACK, kBlue, true);
    button->SetSlotColor(CSkinButton::SLOT_HOT_TEXT, kWhite, true);
    button->SetSlotColor(CSkinButton::SLOT_NORMAL_TEXT, kWhite, true);
    button->SetSlotColor(CSkinButton::SLOT_FOCUS_BACK, kBlue, true);
}
