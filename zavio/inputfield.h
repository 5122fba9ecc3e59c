// The base of the one-line editors of the console: a field reads keys from
// the keyboard until one ends it and returns that key. The key-only field
// (KeyField) lives in zavio/keyboard.h; the editors over values of the
// program in zavio/textfield.h, numberfield.h, decimalfield.h and
// yesnofield.h; forms that group them in zavio/form.h.
#pragma once

#include <cstdint>
#include <string>

class Keyboard;

class InputField {
public:
    using CheckHook = bool (*)(void* target);

    InputField() = default;
    InputField(const InputField&) = delete;
    InputField& operator=(const InputField&) = delete;
    virtual ~InputField();

    virtual void load() = 0;                   // text from the bound value
    virtual int edit(Keyboard& keyboard) = 0;  // returns the key that ended the field
    virtual bool check() = 0;                  // the check hook's answer; false without one
    // True when the last key ends the field (Enter, the edges, the exit keys).
    virtual bool isFinishKey(Keyboard& keyboard);
    // Puts one typed character into the text at the position and on the screen.
    virtual void typeChar(char ch, Keyboard& keyboard);
    // The editing keys: Backspace, Ctrl+Y, Home, Left, Right, End, Insert, Delete.
    virtual void controlKey(Keyboard& keyboard);

    int lastKey() const { return lastKey_; }
    int position() const { return position_; }
    int width() const { return width_; }
    const std::string& text() const { return text_; }
    void setCheckHook(CheckHook hook) { checkHook_ = hook; }
    // Sets the position for the next edit, kept below the width and on the
    // text's last character at most (0 for an empty text).
    void setPosition(int position);

protected:
    // Redraws the text from the position to its end and one blank after it,
    // then puts the cursor back at the position.
    void redrawFromPosition();
    void placeCursor();

    // The opening of an edit: the text starts at the screen cursor, is
    // written there, the cursor goes to the position and shows the insert
    // switch (block for insert, underline for overwrite).
    void startEdit(Keyboard& keyboard);
    // The first-key clear: blanks the old text on the screen, takes the new
    // one, writes it and puts the cursor and position at the start.
    void replaceText(std::string text);
    // Reads the next key (waiting) and makes it the last key.
    void readNextKey(Keyboard& keyboard);
    // The close of an edit: hides the cursor and returns the last key.
    int endEdit();
    // Cuts or pads the text with blanks to exactly the width (when there is one).
    void fitToWidth();
    // The text that typing ch at the position would leave, inserted or
    // overwriting as the keyboard says (nothing drawn, nothing changed).
    std::string textAfterTyping(char ch, const Keyboard& keyboard) const;

    CheckHook checkHook_ = nullptr;
    int lastKey_ = 0;
    std::uint16_t startColumn_ = 1, startRow_ = 1;
    int position_ = 0;
    int width_ = 0;
    std::string text_;
};
