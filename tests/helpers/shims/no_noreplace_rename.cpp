// Preloaded into a program to stand for a network mount that can neither
// rename without replacing nor make hard links (a FUSE SMB mount): the
// no-replace rename answers EINVAL and a hard link EIO.
#include <cerrno>
#include <cstdio>

extern "C" int renameat2(int, const char*, int, const char*, unsigned int) {
    errno = EINVAL;
    return -1;
}

extern "C" int link(const char*, const char*) {
    errno = EIO;
    return -1;
}
