#pragma once

#include <QFile>
#include <QTemporaryDir>

#ifdef Q_OS_LINUX
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

// Header-only, so that a test of one platform part needs no more than this of the shared support.
namespace testsupport {

// An administrator (root, as tests run in CI) reads every file whatever its permissions say,
// so "a file nobody may read" would test nothing there. While one of these lives, the calling
// thread is held to file permissions as an ordinary user is: on Linux its effective
// capabilities to override them are set aside (they stay permitted, and come back at the end).
// Only the calling thread is affected; code under test runs on it.
class PermissionsApply {
public:
    PermissionsApply() {
#ifdef Q_OS_LINUX
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        header_.pid = 0; // this thread
        if (::syscall(SYS_capget, &header_, saved_) != 0) {
            return;
        }
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~(CAP_TO_MASK(CAP_DAC_OVERRIDE) | CAP_TO_MASK(CAP_DAC_READ_SEARCH));
        reduced_ = ::syscall(SYS_capset, &header_, reduced) == 0;
#endif
    }

    ~PermissionsApply() {
#ifdef Q_OS_LINUX
        if (reduced_) {
            ::syscall(SYS_capset, &header_, saved_);
        }
#endif
    }

    PermissionsApply(const PermissionsApply&) = delete;
    PermissionsApply& operator=(const PermissionsApply&) = delete;

    // Whether this thread can still read a file its owner may not read (an administrator where
    // capabilities cannot be set aside): a test of such a file must then be skipped.
    static bool bypassed() {
        QTemporaryDir folder;
        QFile probe(folder.filePath(QStringLiteral("probe")));
        if (!probe.open(QIODevice::WriteOnly) || probe.write("x", 1) != 1) {
            return true;
        }
        probe.close();
        probe.setPermissions(QFileDevice::Permissions());
        return probe.open(QIODevice::ReadOnly);
    }

private:
#ifdef Q_OS_LINUX
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool reduced_ = false;
#endif
};

} // namespace testsupport
