// The windows the screenshot command renders, one entry per PNG file. Each entry builds its
// window in the state it is to be shown in; the command lays it out offscreen and saves it.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

struct Shot {
    const char* file;  // PNG file name, without a directory
    std::function<std::unique_ptr<QWidget>()> make;
};

std::vector<Shot> AllShots();
