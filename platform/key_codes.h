// PC key codes, as the BIOS keyboard gave them: the character code for
// ordinary keys, scan code x 256 for extended keys. The key decoder produces
// them and the screen library's keyboard hands them on.
#pragma once

namespace platform {

constexpr int KeyCtrlC = 3, KeyBackspace = 8, KeyCtrlL = 12, KeyEnter = 13, KeyCtrlY = 25, KeyCtrlZ = 26, KeyEsc = 27,
              KeyCtrlBackslash = 28;
constexpr int KeyHome = 0x4700, KeyUp = 0x4800, KeyPgUp = 0x4900, KeyLeft = 0x4B00, KeyRight = 0x4D00,
              KeyEnd = 0x4F00, KeyDown = 0x5000, KeyPgDn = 0x5100, KeyInsert = 0x5200, KeyDelete = 0x5300;
constexpr int KeyF1 = 0x3B00, KeyF2 = 0x3C00, KeyF3 = 0x3D00, KeyF4 = 0x3E00, KeyF5 = 0x3F00, KeyF6 = 0x4000,
              KeyF7 = 0x4100, KeyF8 = 0x4200, KeyF9 = 0x4300, KeyF10 = 0x4400;

// Function key n (1..10): F1 = 0x3B00 ... F10 = 0x4400.
constexpr int functionKey(int n) { return KeyF1 + (n - 1) * 0x100; }

// Alt with a letter or digit, as the PC keyboard gives it: the key's scan
// code x 256 (Alt+X 0x2D00, Alt+1 0x7800 ... Alt+0 0x8100); 0 for any other
// character. Shift makes no difference.
constexpr int altKey(char ch) {
    constexpr const char* Rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    constexpr int FirstScan[] = {0x10, 0x1E, 0x2C};
    const char lower = ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
    for (int row = 0; row < 3; ++row)
        for (int i = 0; Rows[row][i] != '\0'; ++i)
            if (Rows[row][i] == lower) return (FirstScan[row] + i) << 8;
    if (ch >= '1' && ch <= '9') return (0x78 + (ch - '1')) << 8;
    if (ch == '0') return 0x8100;
    return 0;
}

}  // namespace platform
