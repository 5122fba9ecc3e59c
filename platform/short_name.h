// DOS 8.3 names of host names that do not fit them. A DOS node sees a long
// host name (VeryLongName.Text) by a short one: DOS itself cuts a name it is
// given to VERYLONG.TEX, and DOSBox shows VERYLO~1.TEX. Either finds the
// long name, but only where it is unambiguous: when exactly one name of the
// directory has that short form (DOSBox numbers names that share their first
// six letters in the order it happens to read them, so ~2 and beyond cannot
// be told apart).
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

// True when DOS could not show the name as it is: a base longer than 8, an
// extension longer than 3, blanks, a second or leading dot, or a character
// that DOS names may not hold.
bool needsShortName(std::string_view name);

// True when the name has the form of a DOS 8.3 name (which any case).
bool isShortNameForm(std::string_view name);

// The name cut as DOS cuts a long name it is given: upper case, blanks and
// inner dots taken out, the base cut to 8 and the extension (after the last
// dot) to 3: "VeryLongName.Text" gives "VERYLONG.TEX".
std::string truncatedShortName(std::string_view name);

// DOSBox's alias of a long name that is the only one of its directory with
// its first six letters and extension: "VeryLongName.Text" gives "VERYLO~1.TEX".
std::string firstAliasShortName(std::string_view name);

// True when the short name is the truncation or the ~1 alias of the long name.
bool isShortNameOf(std::string_view shortName, std::string_view longName);

// The short names of one directory's long names: which long name a short
// name stands for, and which short name to show for a long name.
class DirectoryShortNames {
public:
    explicit DirectoryShortNames(const std::vector<std::string>& directoryNames);

    // The index of the one long name the short name stands for; -1 when none or several do.
    int longNameIndexFor(std::string_view shortName) const;
    // The short name a DOS node can use for the name: its ~1 alias, else its
    // truncation, whichever leads back to it alone; empty when neither does
    // or the name needs none.
    std::string usableShortName(std::string_view name) const;

private:
    std::unordered_map<std::string, int> owners_;   // short form -> index, or -2 when several share it
};

}  // namespace platform
