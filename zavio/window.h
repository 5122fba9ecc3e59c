// Framed boxes: a double-line frame with an optional title in its top border
// and a drop shadow that darkens what lies right of and below it. A Window
// builds its whole image in memory and hands it to the screen in one
// rectangle write; what lay underneath is saved and restored by its owner
// with saveUnder()/restoreUnder().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Window {
public:
    Window();
    Window(int left, int top, int right, int bottom);
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    ~Window();

    void setColors(int foreground, int background);
    // The title stands in the top border as 0xB5, blank, text, blank, 0xC6
    // from the second column; a title too long for the border is cut.
    void setTitle(const std::string& text);
    void setGeometry(int left, int top, int right, int bottom);
    void draw();

    // Owner's protocol: saveUnder() before draw(), restoreUnder() to close.
    void saveUnder();
    void restoreUnder();
    bool hasSavedUnder() const { return !savedUnder_.empty(); }
    // The saved cells, over the frame and its shadow (the rectangle below);
    // drawing under an open window changes them (zavio/under_windows.h).
    std::vector<std::uint8_t>& savedUnderCells() { return savedUnder_; }
    int coveredRight() const { return right_ + shadowWidth_; }
    int coveredBottom() const { return bottom_ + shadowHeight_; }

    int left() const { return left_; }
    int top() const { return top_; }
    int right() const { return right_; }
    int bottom() const { return bottom_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int shadowWidth() const { return shadowWidth_; }
    int shadowHeight() const { return shadowHeight_; }
    int imageSize() const { return imageSize_; }
    std::uint8_t attribute() const { return attribute_; }
    std::uint8_t foreground() const { return foreground_; }
    std::uint8_t background() const { return background_; }
    const std::string& title() const { return title_; }

    static constexpr std::uint8_t ShadowAttribute = 0x08;

private:
    int left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
    std::uint8_t foreground_ = 14, background_ = 1, attribute_ = 0x1E;
    int width_ = 0, height_ = 0, imageSize_ = 0;
    int shadowWidth_ = 0, shadowHeight_ = 0;
    std::vector<std::uint8_t> image_;
    std::string title_;
    int titleOffset_ = -1;
    std::vector<std::uint8_t> savedUnder_;
};
