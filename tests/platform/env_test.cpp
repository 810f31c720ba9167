#include "platform/env.h"

#include "support/scoped_env.h"

#include <gtest/gtest.h>

TEST(Env, TellsAnEmptyVariableFromAMissingOne)
{
    ScopedEnv env;
    env.set("MORVELA_TEST_VALUE", "");
    EXPECT_EQ(env_var("MORVELA_TEST_VALUE"), std::optional<std::string>(""));
    env.set("MORVELA_TEST_VALUE", "é b");
    EXPECT_EQ(env_var("MORVELA_TEST_VALUE"), std::optional<std::string>("é b"));
    env.unset("MORVELA_TEST_VALUE");
    EXPECT_EQ(env_var("MORVELA_TEST_VALUE"), std::nullopt);
}

TEST(Env, ProgramFilesCountsOnlyWhenAbsolute)
{
    ScopedEnv env;
    env.set("ProgramFiles", "/opt/programmes");
    EXPECT_EQ(program_files_base(), std::optional<std::filesystem::path>("/opt/programmes"));
    env.set("ProgramFiles", "programmes");
    EXPECT_EQ(program_files_base(), std::nullopt);
    env.unset("ProgramFiles");
    EXPECT_EQ(program_files_base(), std::nullopt);
}
