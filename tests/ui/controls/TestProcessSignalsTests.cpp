#include <gtest/gtest.h>

#include <cerrno>

#include <sys/socket.h>
#include <unistd.h>

// Every suite's process shares one main: a broken pipe there must reach the writer as an
// error, never end the process (one suite died of SIGPIPE at start-up once).
TEST (TestProcess, AWriteToASocketWhosePeerIsGoneFailsWithEPIPEInsteadOfEndingTheProcess)
{
    int ends[2] = { -1, -1 };
    ASSERT_EQ (::socketpair (AF_UNIX, SOCK_STREAM, 0, ends), 0);
    ::close (ends[1]);

    const char byte = 1;
    errno = 0;
    const auto written = ::write (ends[0], &byte, 1);
    const auto error = errno;
    ::close (ends[0]);

    EXPECT_EQ (written, -1);
    EXPECT_EQ (error, EPIPE);
}
