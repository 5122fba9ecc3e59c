// Pick list: a framed, scrolling list of numbered entries from which the
// operator chooses one with the cursor keys, Home, End, PgUp, PgDn or the
// first letter of an entry, Enter to confirm, Esc to give up. The entries
// come on demand from a PickSource; the list keeps only its position, so
// the next run starts on the entry where the last one ended.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "zavio/screen.h"
#include "zavio/window.h"

class PickSource {
public:
    virtual ~PickSource() = default;
    // The text of entry number i.
    virtual std::string item(int i) = 0;
};

// Entries from a vector of texts that the caller owns and may change
// between runs; entry i is element i - 1 (an empty text outside the vector).
class ArrayPickSource : public PickSource {
public:
    explicit ArrayPickSource(const std::vector<std::string>& items) : items_(items) {}
    std::string item(int i) override;

private:
    const std::vector<std::string>& items_;
};

class PickList {
public:
    static constexpr int HighlightForeground = 14, HighlightBackground = 7;

    // The frame runs from (left, top) to (left + width + 1, top + height + 1);
    // entries are width characters wide, height of them visible. Colours
    // start as white on red.
    PickList(std::unique_ptr<PickSource> source, int left, int top, int width, int height);
    PickList(const PickList&) = delete;
    PickList& operator=(const PickList&) = delete;
    virtual ~PickList() = default;

    void setColors(int foreground, int background);
    Window& frame() { return frame_; }

    // Shows entries min..max starting on `start` (0 keeps the current entry),
    // lets the operator choose, removes itself leaving the screen as it was.
    // Returns the chosen entry number, or 0 for Esc (or when max < min).
    int run(int min, int max, int start);

    int entryNum() const { return entryNum_; }
    void setEntryNum(int entry) { entryNum_ = entry; }

private:
    void drawEntries(int first, int max);
    void drawLine(int line, int entry, bool highlighted);
    void setListColours();
    void stepDown(int max);
    void stepUp(int min, int max);
    void jumpToFirst(int min, int max);
    void searchFirstLetter(int key, int min, int max);
    int initialLine(int max) const;

    std::unique_ptr<PickSource> source_;
    int left_, top_, width_, height_;
    int foreground_ = 15, background_ = 4;
    std::string blankLine_;
    int entryNum_ = 1;
    Window frame_;
    ScreenState savedState_;
    int sel_ = 0;  // the line of the current entry, during a run
};
