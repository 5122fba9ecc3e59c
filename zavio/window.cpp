/*
 * Builds a framed window image with title and shadow in image_, then writes it to the screen as
 * one rectangle. setGeometry sizes the image and the shadow. draw reads the cells the shadow falls
 * on, so their characters stay visible in the shadow colour. saveUnder and restoreUnder keep the
 * covered cells and the window's place in the screen's open-window list.
 */
#include "zavio/window.h"

#include <algorithm>

#include "platform/cp437.h"
#include "zavio/screen.h"

namespace {
constexpr std::uint8_t TitleLeft = 0xB5, TitleRight = 0xC6;
constexpr std::uint8_t CornerTopLeft = 0xC9, CornerTopRight = 0xBB, CornerBottomLeft = 0xC8,
                       CornerBottomRight = 0xBC, Horizontal = 0xCD, Vertical = 0xBA;
}  // namespace

Window::Window() : Window(19, 6, 60, 12) {}

Window::Window(int left, int top, int right, int bottom) {
    setColors(14, 1);
    setGeometry(left, top, right, bottom);
}

void Window::setColors(int foreground, int background) {
    foreground_ = static_cast<std::uint8_t>(foreground);
    background_ = static_cast<std::uint8_t>(background);
    attribute_ = static_cast<std::uint8_t>((background << 4) | foreground);
}

void Window::setTitle(const std::string& text) {
    title_ = platform::utf8ToCp437(text);  // a title may carry a node's name
    titleOffset_ = 1;
}

void Window::setGeometry(int left, int top, int right, int bottom) {
    left_ = left;
    top_ = top;
    right_ = right;
    bottom_ = bottom;
    // Two shadow columns when both fit right of the frame, else whatever room is left: right 78
    // gives 1, right 79 gives 0.
    shadowWidth_ = right + 2 < ScreenColumns ? 2 : std::max(0, ScreenColumns - 1 - right);
    // A shadow row only when the row below the frame is above the last page row: bottom 22 gives
    // 1, bottom 23 gives 0.
    shadowHeight_ = bottom + 1 < ScreenRows - 1 ? 1 : 0;
    width_ = right - left + 1;
    height_ = bottom - top + 1;
    imageSize_ = std::max(0, (width_ + shadowWidth_) * (height_ + shadowHeight_) * 2);
    image_.assign(static_cast<std::size_t>(imageSize_), 0);
}

void Window::draw() {
    if (width_ < 2 || height_ < 2) return;  // no room for a frame
    const int imageWidth = width_ + shadowWidth_;
    std::vector<std::uint8_t> rightStrip(static_cast<std::size_t>(shadowWidth_ * height_ * 2));
    std::vector<std::uint8_t> bottomStrip(static_cast<std::size_t>(imageWidth * 2));
    // The shadow keeps the characters under it; only their attribute becomes ShadowAttribute.
    if (shadowWidth_ != 0) screen->readCells(right_ + 1, top_, right_ + shadowWidth_, bottom_, rightStrip.data());
    if (shadowHeight_ != 0) screen->readCells(left_, bottom_ + 1, right_ + shadowWidth_, bottom_ + 1, bottomStrip.data());

    auto put = [&](int column, int row, std::uint8_t ch, std::uint8_t attribute) {
        auto offset = static_cast<std::size_t>((row * imageWidth + column) * 2);
        image_[offset] = ch;
        image_[offset + 1] = attribute;
    };
    auto frameRow = [&](int row, std::uint8_t first, std::uint8_t filler, std::uint8_t last) {
        put(0, row, first, attribute_);
        for (int column = 1; column < width_ - 1; ++column) put(column, row, filler, attribute_);
        put(width_ - 1, row, last, attribute_);
    };
    auto shadowCells = [&](int row, bool keepAttribute) {
        for (int i = 0; i < shadowWidth_; ++i) {
            auto offset = static_cast<std::size_t>((row * shadowWidth_ + i) * 2);
            // Row 0 passes keepAttribute, leaving the cells beside the top border undarkened, so
            // the shadow starts one row down.
            put(width_ + i, row, rightStrip[offset], keepAttribute ? rightStrip[offset + 1] : ShadowAttribute);
        }
    };

    frameRow(0, CornerTopLeft, Horizontal, CornerTopRight);
    if (titleOffset_ >= 0) {
        // 0xB5, blank, text, blank, 0xC6; a text too long for the border is cut.
        std::size_t room = static_cast<std::size_t>(std::max(0, width_ - 2 - titleOffset_));
        // Markers and blanks take four cells: width 20 and offset 1 give room 17, so at most 13
        // characters; with room under 4 the title is not drawn.
        std::string text = title_.substr(0, room >= 4 ? room - 4 : 0);
        std::string title = std::string(1, static_cast<char>(TitleLeft)) + " " + text + " " +
                            std::string(1, static_cast<char>(TitleRight));
        if (title.size() <= room)
            for (std::size_t i = 0; i < title.size(); ++i)
                put(1 + titleOffset_ + static_cast<int>(i), 0, static_cast<std::uint8_t>(title[i]), attribute_);
    }
    shadowCells(0, true);
    for (int row = 1; row < height_ - 1; ++row) {
        frameRow(row, Vertical, ' ', Vertical);
        shadowCells(row, false);
    }
    frameRow(height_ - 1, CornerBottomLeft, Horizontal, CornerBottomRight);
    shadowCells(height_ - 1, false);
    if (shadowHeight_ == 1) {
        // The bottom strip's first cell keeps its attribute, so the shadow starts one column right
        // of the frame's left edge.
        put(0, height_, bottomStrip[0], bottomStrip[1]);
        for (int column = 1; column < imageWidth; ++column)
            put(column, height_, bottomStrip[static_cast<std::size_t>(column * 2)], ShadowAttribute);
    }
    screen->writeCells(left_, top_, right_ + shadowWidth_, bottom_ + shadowHeight_, image_.data());
}

namespace {

void forgetOpenWindow(Window* window) {
    auto& open = screen->openWindows();
    // Erase-remove drops every entry for this window, so repeated saves never list it twice.
    open.erase(std::remove(open.begin(), open.end(), window), open.end());
}

}  // namespace

// A window holds its place in the list exactly while it holds saved cells.
Window::~Window() {
    if (!savedUnder_.empty()) forgetOpenWindow(this);
}

void Window::saveUnder() {
    // Leaving the list first and rejoining at the end puts a re-saved window on top; a failed read
    // leaves it unlisted with no saved cells.
    forgetOpenWindow(this);
    savedUnder_.assign(static_cast<std::size_t>(imageSize_), 0);
    if (!screen->readCells(left_, top_, right_ + shadowWidth_, bottom_ + shadowHeight_, savedUnder_.data()))
        savedUnder_.clear();
    else
        screen->openWindows().push_back(this);
}

void Window::restoreUnder() {
    // The window leaves the list even when nothing was saved.
    forgetOpenWindow(this);
    if (savedUnder_.empty()) return;
    screen->writeCells(left_, top_, right_ + shadowWidth_, bottom_ + shadowHeight_, savedUnder_.data());
    savedUnder_.clear();
}
