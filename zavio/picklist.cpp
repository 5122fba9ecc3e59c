/*
 * Shows a PickSource's entries in a framed box and lets the operator move a highlight over them.
 * run fixes the current entry (entryNum_) and its line in the box (sel_), so the first visible
 * entry is entryNum_ - sel_. The step and jump helpers keep that pair in step and redraw either
 * two lines or the whole box. The frame saves the cells beneath it before drawing and puts them
 * back when run ends.
 */
#include "zavio/picklist.h"

#include <algorithm>
#include <cctype>

#include "platform/cp437.h"
#include "zavio/keyboard.h"

namespace {

bool isLetterOrDigit(int key) {
    return (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z') || (key >= '0' && key <= '9');
}

}  // namespace

std::string ArrayPickSource::item(int i) {
    // Entry numbers start at 1; 0, negatives and numbers past the vector give an empty text.
    if (i < 1 || static_cast<std::size_t>(i) > items_.size()) return {};
    return items_[static_cast<std::size_t>(i) - 1];
}

PickList::PickList(std::unique_ptr<PickSource> source, int left, int top, int width, int height)
    : source_(std::move(source)), left_(left), top_(top), width_(width), height_(height),
      blankLine_(static_cast<std::size_t>(std::max(width, 0)), ' ') {
    setColors(15, 4);
}

void PickList::setColors(int foreground, int background) {
    foreground_ = foreground;
    background_ = background;
    frame_.setColors(foreground, background);
}

void PickList::setListColours() {
    // Only the low three bits of the background are used, so the default white on red gives 0x4F.
    screen->setAttribute(static_cast<std::uint8_t>(((background_ & 0x07) << 4) | (foreground_ & 0x0F)));
}

// Writes the entry's text over a blank line; the text is cut to the width so
// it never runs over the frame (and past the cells the list restores).
void PickList::drawLine(int line, int entry, bool highlighted) {
    if (highlighted)
        screen->setAttribute(static_cast<std::uint8_t>((HighlightBackground << 4) | HighlightForeground));
    screen->gotoXY(left_ + 1, top_ + 1 + line);
    screen->write(blankLine_);
    // Entry 0 stands for a line past max and is left blank.
    if (entry > 0) {
        const std::string text = platform::utf8ToCp437(source_->item(entry));
        screen->gotoXY(left_ + 1, top_ + 1 + line);
        screen->write(std::string_view(text).substr(0, blankLine_.size()));
    }
    // The list attribute comes back here so the lines drawn next are not highlighted.
    if (highlighted) setListColours();
}

void PickList::drawEntries(int first, int max) {
    for (int line = 0; line < height_; ++line) drawLine(line, first + line <= max ? first + line : 0, false);
}

// The line of the current entry when a run starts: on the first page it
// stands at its own position, near the end the last page ends with entry
// max on the bottom line, otherwise it is on the top line.
int PickList::initialLine(int max) const {
    if (height_ >= entryNum_) return entryNum_ - 1;
    if (height_ + entryNum_ > max) return height_ - (max - entryNum_) - 1;
    return 0;
}

int PickList::run(int min, int max, int start) {
    if (start != 0) entryNum_ = start;
    // When this returns 0, a nonzero start has already become the current entry.
    if (max < min || height_ < 1) return 0;
    entryNum_ = std::clamp(entryNum_, min, max);
    // The line is also capped at entryNum_ - min so no entry below min is shown: with min 5, entry
    // 6 and height 10, initialLine gives 5, but the line becomes 1 and entry 5 is at the top.
    sel_ = std::clamp(initialLine(max), 0, std::min(height_ - 1, entryNum_ - min));

    frame_.setGeometry(left_, top_, left_ + width_ + 1, top_ + height_ + 1);
    frame_.saveUnder();
    frame_.draw();
    // Cursor position, shape and attribute are saved here and restored after the frame is removed.
    screen->saveState(savedState_);
    screen->setCursorShape(CursorHidden);
    setListColours();
    drawEntries(entryNum_ - sel_, max);
    drawLine(sel_, entryNum_, true);

    int chosen = -1;
    while (chosen < 0) {
        const int key = getKey();
        if (isLetterOrDigit(key)) {
            searchFirstLetter(key, min, max);
        } else {
            switch (key) {
                case KeyUp: stepUp(min, max); break;
                case KeyDown: stepDown(max); break;
                case KeyPgUp: for (int i = 0; i < height_; ++i) stepUp(min, max); break;
                case KeyPgDn: for (int i = 0; i < height_; ++i) stepDown(max); break;
                case KeyHome: jumpToFirst(min, max); break;
                case KeyEnd: while (entryNum_ < max) stepDown(max); break;
                case KeyEnter: chosen = entryNum_; break;
                case KeyEsc: chosen = 0; break;
                default: break;
            }
        }
    }
    frame_.restoreUnder();
    screen->restoreState(savedState_);
    return chosen;
}

void PickList::stepDown(int max) {
    if (entryNum_ >= max) return;
    if (sel_ + 1 < height_) {
        drawLine(sel_, entryNum_, false);
        ++entryNum_;
        ++sel_;
    } else {
        ++entryNum_;
        // On the bottom line the highlight stays put and the box scrolls by redrawing from the new
        // first entry.
        drawEntries(entryNum_ - sel_, max);
    }
    drawLine(sel_, entryNum_, true);
}

void PickList::stepUp(int min, int max) {
    if (entryNum_ <= min) return;
    if (sel_ > 0) {
        drawLine(sel_, entryNum_, false);
        --entryNum_;
        --sel_;
    } else {
        --entryNum_;
        // On the top line the new entry becomes the first one shown.
        drawEntries(entryNum_, max);
    }
    drawLine(sel_, entryNum_, true);
}

void PickList::jumpToFirst(int min, int max) {
    sel_ = 0;
    entryNum_ = min;
    drawEntries(min, max);
    drawLine(sel_, entryNum_, true);
}

void PickList::searchFirstLetter(int key, int min, int max) {
    const int wanted = std::toupper(key);
    const int startEntry = entryNum_;
    for (;;) {
        const std::string text = source_->item(entryNum_);
        // The current entry counts too: a letter matching it leaves the highlight where it is.
        // Otherwise the search steps down and wraps from max back to min.
        if (!text.empty() && std::toupper(static_cast<unsigned char>(text.front())) == wanted) return;
        if (entryNum_ >= max)
            jumpToFirst(min, max);
        else
            stepDown(max);
        // Back at the starting entry after a full cycle: no entry begins with that letter.
        if (entryNum_ == startEntry) return;
    }
}
