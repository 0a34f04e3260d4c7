// One PIN check, from the typed PIN to the answer, with the protected storage on disk.
#include "bench_figures.h"

#include "api/clock.h"
#include "platform/file_protected_storage.h"
#include "security/app_lock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <QCoroTask>

#include <cstdio>

using namespace quillmar;

namespace {

constexpr int kRuns = 30;

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    platform::FileProtectedStorage storage(folder.path());
    const SystemClock clock;
    AppLock lock(storage, clock);
    lock.load();
    QCoro::waitFor(lock.setPin(QStringLiteral("482913")));

    std::vector<double> right;
    std::vector<double> wrong;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        QCoro::waitFor(lock.checkPin(QStringLiteral("482913")));
        right.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (run % 4 == 0) {   // a wrong one now and then, never enough to start a wait
            timer.restart();
            QCoro::waitFor(lock.checkPin(QStringLiteral("000000")));
            wrong.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    }
    std::printf("PIN check\n");
    bench::printFigure("right PIN", right);
    bench::printFigure("wrong PIN", wrong);
    return 0;
}
