// The home tests' folder of the process goes when the program ends.
#include "ui/home_module_env.h"

#include <fstream>
#include <iostream>
#include <string>

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include "support/host.h"

namespace {

namespace fs = std::filesystem;
namespace home_env = kelvarn::testing::home_env;

constexpr const char* kChildVariable = "KELVARN_HOME_ENV_CHILD";
constexpr const char* kFolderMark = "process folder: ";

// Run by the test below as a program of its own: uses the folder as a home test does and names it.
TEST(HomeEnvChild, UsesTheProcessFolder)
{
    if (!kelvarn::testing::get_env(kChildVariable))
        GTEST_SKIP() << "run by HomeEnv.ProcessFolderIsGoneAfterANormalExit";
    const home_env::Fixture fixture;
    std::ofstream(home_env::process_temp() / "home" / "left.txt") << "x";
    std::cout << kFolderMark << home_env::process_temp().string() << std::endl;
}

TEST(HomeEnv, ProcessFolderIsGoneAfterANormalExit)
{
    const fs::path temp = kelvarn::testing::make_temp_dir("kelvarn-home-env");
    const QString temp_text = QString::fromStdWString(temp.wstring());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"TMPDIR", "TMP", "TEMP"})
        env.insert(QString::fromLatin1(name), temp_text);
    env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QString::fromStdWString(kelvarn::testing::this_program().wstring()),
                {QStringLiteral("--gtest_filter=HomeEnvChild.UsesTheProcessFolder")});
    ASSERT_TRUE(child.waitForFinished(60'000)) << "the child did not end";
    const std::string out = child.readAllStandardOutput().toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << out;
    const std::size_t mark = out.find(kFolderMark);
    ASSERT_NE(mark, std::string::npos) << out;
    std::string line = out.substr(mark + std::string(kFolderMark).size());
    const fs::path folder(line.substr(0, line.find_first_of("\r\n")));
    // Made in the temporary folder the child was given, under the usual name.
    EXPECT_EQ(folder.parent_path().filename(), temp.filename()) << folder.string();
    EXPECT_EQ(folder.filename().string().rfind("kelvarn-home-", 0), 0u) << folder.string();
    EXPECT_FALSE(fs::exists(temp / folder.filename())) << "left behind: " << folder.string();
    std::error_code ignored;
    fs::remove_all(temp, ignored);
}

} // namespace
