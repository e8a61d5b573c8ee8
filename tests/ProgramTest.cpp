// The whole program on the scripted terminal and printer: its reports, the break during a
// print run, and Ctrl-Z.
#include <gtest/gtest.h>

#include <cerrno>

#include "app/RuntimeError.h"
#include "console/presenter/Presenter.h"
#include "console/presenter/WayOut.h"
#include "fake/PrinterDeviceFake.h"
#include "fake/TerminalFake.h"
#include "fake/TextDeviceFake.h"
#include "support/Fixtures.h"

namespace {
// The directory is made once in the parent, while each EXPECT_EXIT body runs in a child process,
// so a failure set up by arrange() ends with that child and can't reach the next case.
TEST(ProgramDeathTest, FailuresEndWithTheirReportAndStatus) {
    struct Case {
        const char* name;
        void (*arrange)();
        const char* report;
        int status;
    };
    const Case cases[] = {
        {"failed close", [] { FakeTextDeviceCloseFails(EIO); }, "Runtime error 005 at 0001:0003\\.", EIO},
        {"no memory for lines", [] { FakeMemoryRoom((16 << 20) + (32 << 10)); }, "Runtime error 203 at 0002:0002\\.",
         203},
    };
    const ProgramDirectory directory("TEXT\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                c.arrange();
                directory.Run("\x1b");
            },
            ::testing::ExitedWithCode(c.status), c.report);
    }
}

// A request for 2^62 bytes stands for an allocation failing at any point after
// ReportMemoryRunningOut(). The closing $ in the pattern demands that nothing follows the report's
// line end on stderr.
TEST(ProgramDeathTest, MemoryThatRunsOutAnywhereIsRuntimeError203) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer ends a failed allocation itself";
#endif
    EXPECT_EXIT(
        {
            FakeTerminalReset();
            FakeTerminalEchoOutputAtRestore();
            StartViewer("TEXT\r\n");
            WayOutBelowThePage();
            ReportMemoryRunningOut();
            volatile std::size_t huge = std::size_t{1} << 62;
            static_cast<void>(::operator new(huge));  // a call, which the compiler may not leave out
        },
        ::testing::ExitedWithCode(203), "Runtime error 203 at 0001:0004\\.\r\n$");
}

// The key comes after "on", yet "e" and the CR LF still go out. In the pattern \\\\r matches a
// backslash and an r, as the output is listed escaped, and the bare \n right after it rules out
// "two".
TEST(ProgramDeathTest, CtrlCDuringARunSendsTheLineAndItsLineEndThenEnds) {
    const ProgramDirectory directory("one\r\ntwo\r\nthree\r\n");
    EXPECT_EXIT(
        {
            FakePrinterKeyAfterByte(2, "\x03");
            directory.Run("\x1bOR");
        },
        ::testing::ExitedWithCode(255), "\\^C.*printed:one\\\\r\\\\n\n");
}

// Outside a run both keys suspend, giving suspended:2 with nothing printed. During the run the
// same key is used up by stopping it after "one", so the count stays 0, and the status is 0, not
// the 255 of Ctrl-C.
TEST(ProgramDeathTest, CtrlZSuspendsOutsideARunAndOnlyStopsARun) {
    const ProgramDirectory directory("one\r\ntwo\r\nthree\r\n");
    EXPECT_EXIT(directory.Run("\x1a\x1a"), ::testing::ExitedWithCode(0), "printed:\nsuspended:2\n");
    EXPECT_EXIT(
        {
            FakePrinterKeyAfterByte(2, "\x1a");
            directory.Run("\x1bOR");
        },
        ::testing::ExitedWithCode(0), "printed:one\\\\r\\\\n\nsuspended:0\n");
}
}  // namespace
