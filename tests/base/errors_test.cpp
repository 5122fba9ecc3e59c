#include "base/errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

// An error object made from a Status carries it whole and shows its reason;
// one made from a text carries a failure of that text.
TEST(ErrorObjects, CarryTheStatusTheyWereMadeFrom) {
    const Status missing = Status::fromErrno(ENOENT, "KVT_DOS.EXE");
    const SystemError fromStatus(missing);
    EXPECT_EQ(fromStatus.message(), std::strerror(ENOENT)) << "the operator sees the system's text, as before";
    EXPECT_EQ(fromStatus.message(), SystemError(ENOENT).message());
    EXPECT_EQ(fromStatus.status().code(), StatusCode::notFound);
    EXPECT_EQ(fromStatus.status().systemError(), ENOENT);
    EXPECT_EQ(fromStatus.status().name(), "KVT_DOS.EXE");

    const DatabaseError fromText("CTL\\_GSET.DBF cannot be opened.");
    EXPECT_EQ(fromText.message(), "CTL\\_GSET.DBF cannot be opened.");
    EXPECT_EQ(fromText.status().code(), StatusCode::failed);
    EXPECT_EQ(fromText.status().reason(), fromText.message());
}

}  // namespace
