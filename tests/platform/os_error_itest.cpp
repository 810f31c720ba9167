// System error texts in the user's language, with a French locale built by
// localedef into the test's own folder (the machine may have none).
#include "platform/os_error.h"

#include "platform/process.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace std::chrono_literals;

TEST(OsErrorText, ComesInTheLanguageOfTheUsersLocale)
{
    TempFolder folder;
    auto localedef =
        spawn_process("localedef", {"-i", "fr_FR", "-f", "UTF-8", (folder.path() / "fr_FR.UTF-8").string()});
    if (!localedef || localedef->wait_for(60s) != 0)
        GTEST_SKIP() << "localedef cannot build the French locale here";

    ScopedEnv env;
    env.set("LOCPATH", folder.path().string());
    env.unset("LANGUAGE");
    env.unset("LC_ALL");
    env.unset("LC_MESSAGES");
    env.unset("LC_CTYPE");
    env.set("LANG", "fr_FR.UTF-8");
    EXPECT_EQ(os_error_text(ECONNREFUSED), "Connexion refusée (os error 111)");
    EXPECT_EQ(os_error_text(std::error_code(ENOSPC, std::system_category())),
              "Aucun espace disponible sur le périphérique (os error 28)");

    // A locale the system does not have: the messages in their original form.
    env.set("LANG", "xx_YY.UTF-8");
    EXPECT_EQ(os_error_text(ECONNREFUSED), "Connection refused (os error 111)");
}
