/*
 * Checks that each ObsError variant gives its French sentence through obs_error_text and
 * operator<<, which must agree. It also checks that io_error_to_obs_error turns a system error
 * code into Connect with the system's wording.
 */
#include "obs/obs_error.h"

#include <gtest/gtest.h>

#include <sstream>

TEST(ObsError, EveryVariantHasItsSentence)
{
    struct Case {
        ObsError error;
        const char* sentence;
    };
    // Refused shows the request name, the signed code and the detail; an empty detail still leaves
    // the trailing ": ".
    const Case cases[] = {
        {{ObsError::Connect{"Connection refused (os error 111)"}},
         "Connexion à OBS impossible : Connection refused (os error 111)"},
        {{ObsError::PasswordRefused{}}, "OBS a refusé le mot de passe de pilotage."},
        {{ObsError::Protocol{"message de bienvenue absent"}},
         "Réponse inattendue d'OBS : message de bienvenue absent"},
        {{ObsError::Refused{"StopRecord", 501, "sans précision"}},
         "OBS a refusé « StopRecord » (code 501) : sans précision"},
        {{ObsError::Refused{"StartRecord", -12, ""}}, "OBS a refusé « StartRecord » (code -12) : "},
        {{ObsError::Timeout{}}, "OBS ne répond pas."},
        {{ObsError::Closed{}}, "La connexion avec OBS s'est interrompue."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(obs_error_text(c.error), c.sentence);
        std::ostringstream shown;
        shown << c.error;
        EXPECT_EQ(shown.str(), c.sentence);
    }
}

TEST(ObsError, SystemErrorIsAConnectFailureInTheSystemsWords)
{
    // The expected text is the system's message followed by the error number; on Linux
    // ECONNREFUSED is 111.
    ObsError error = io_error_to_obs_error(std::error_code(ECONNREFUSED, std::system_category()));
    ASSERT_TRUE(is<ObsError::Connect>(error));
    EXPECT_EQ(obs_error_text(error), "Connexion à OBS impossible : Connection refused (os error 111)");
}
