/*
 * Checks Status and Result: a default Status is success and prints nothing, fromErrno turns system
 * error numbers into StatusCode values while keeping the number and the name, and a Result holds
 * either a value or the failing Status that explains why not.
 */
#include "base/status.h"

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

TEST(Status, SuccessSaysNothing) {
    Status status;
    EXPECT_TRUE(status.ok());
    EXPECT_EQ(status.toString(), "");
    // withName and withContext leave a success a success.
    EXPECT_TRUE(status.withName("A.TXT").withContext("cannot open").ok());
}

TEST(Status, SystemErrorsKeepTheirNumberReasonAndName) {
    struct Case { int errorNumber; StatusCode code; };
    const Case cases[] = {
        {ENOENT, StatusCode::notFound},   {EEXIST, StatusCode::alreadyExists},
        {EACCES, StatusCode::accessDenied}, {ENOSPC, StatusCode::noSpace},
        {EFBIG, StatusCode::noSpace},     {EIO, StatusCode::ioError},
        {EAGAIN, StatusCode::busy},
    };
    for (const Case& c : cases) {
        Status status = Status::fromErrno(c.errorNumber, "F:\\NODE1\\X.TXT");
        EXPECT_FALSE(status.ok());
        EXPECT_EQ(status.code(), c.code) << c.errorNumber;
        EXPECT_EQ(status.systemError(), c.errorNumber);
    }
    Status full = Status::fromErrno(ENOSPC, "F:\\NODE1\\X.TXT");
    // toString is the name, a colon and the system's text.
    EXPECT_EQ(full.toString(), "F:\\NODE1\\X.TXT: No space left on device");
    // The context takes the name's place in reason().
    EXPECT_EQ(full.withContext("cannot write").reason(), "cannot write: No space left on device");
    EXPECT_EQ(full.withName("OTHER").toString(), "OTHER: No space left on device");
}

TEST(Result, HoldsAValueOrWhyNot) {
    Result<std::string> found = std::string("DOOM.ZIP");
    ASSERT_TRUE(found.ok());
    EXPECT_EQ(*found, "DOOM.ZIP");
    EXPECT_TRUE(found.status().ok());

    Result<std::string> missing = Status(StatusCode::notFound, "not found in index", "DOOM.ZIP");
    // A failing Result converts to false.
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.status().code(), StatusCode::notFound);
    EXPECT_EQ(missing.status().toString(), "DOOM.ZIP: not found in index");
}
