/*
 * Turns each ObsError alternative into its French sentence for display; the stream operator and
 * the I/O conversion both go through these texts.
 */
#include "obs/obs_error.h"

#include "platform/os_error.h"

#include <ostream>

std::string obs_error_text(const ObsError& error)
{
    // std::visit needs one overload for each alternative, so a new ObsError case does not compile
    // until it has a sentence here.
    struct Sentence {
        std::string operator()(const ObsError::Connect& e) const { return "Connexion à OBS impossible : " + e.text; }
        std::string operator()(const ObsError::PasswordRefused&) const
        {
            return "OBS a refusé le mot de passe de pilotage.";
        }
        std::string operator()(const ObsError::Protocol& e) const { return "Réponse inattendue d'OBS : " + e.text; }
        std::string operator()(const ObsError::Refused& e) const
        {
            return "OBS a refusé « " + e.request_type + " » (code " + std::to_string(e.code) + ") : " + e.comment;
        }
        std::string operator()(const ObsError::Timeout&) const { return "OBS ne répond pas."; }
        std::string operator()(const ObsError::Closed&) const { return "La connexion avec OBS s'est interrompue."; }
    };
    return std::visit(Sentence{}, error.value);
}

std::ostream& operator<<(std::ostream& out, const ObsError& error)
{
    return out << obs_error_text(error);
}

ObsError io_error_to_obs_error(const std::error_code& error)
{
    // Every I/O error becomes a Connect error that carries the operating system's text for it.
    return ObsError{ObsError::Connect{os_error_text(error)}};
}
