#pragma once
// A folder of this test process's own under the test temporary folder.
// Test programs of other build trees, or the same program run twice at
// once, use the same fixed file names: in a shared folder one would read
// the file another is writing. Made at the first call, removed with what
// it holds when the process exits.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

inline const std::string& PrivateTempDir() {
    struct CDir {
        std::string strPath;
        pid_t nOwner = ::getpid();
        CDir() {
            std::string strTemplate = (std::filesystem::path(testing::TempDir()) / "kestrin-test-XXXXXX").string();
            if (::mkdtemp(strTemplate.data()) == nullptr) {
                ADD_FAILURE() << "cannot make a folder under " << testing::TempDir();
                strPath = testing::TempDir();
                return;
            }
            strPath = strTemplate + "/";
        }
        ~CDir() {
            // A child forked by a test leaves it to the process that made it.
            if (strPath == testing::TempDir() || ::getpid() != nOwner) return;
            std::error_code ec;
            std::filesystem::remove_all(strPath, ec);
        }
    };
    static const CDir dir;
    return dir.strPath;
}
