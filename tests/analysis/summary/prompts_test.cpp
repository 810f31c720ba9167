/*
 * Pins the exact prompt strings sent to the language model. Each builder wraps its user text in
 * chat turns after the fixed system text and opens the assistant turn with an empty think block,
 * which wrapped() rebuilds below. The transcript part or summaries are trimmed of surrounding
 * blank lines and spaces and appended after a closing heading. chapters_prompt also puts its
 * chapter count into the instructions.
 */
#include "analysis/summary/prompts.h"

#include <gtest/gtest.h>

namespace {

// This is the shared system turn, and summary_system_prompt must return it unchanged.
const std::string system_text =
    "Tu mets en forme des réunions en français à partir d'une transcription automatique, qui peut contenir des erreurs "
    "de reconnaissance. « Moi » est la personne qui a enregistré, « Participants » sont les autres. N'invente rien : "
    "si une information n'est pas dans le texte, ne l'écris pas. Recopie les heures exactement comme dans le texte.";

// The user text sits between the system turn and the assistant turn. The assistant turn ends with
// an empty think pair followed by a blank line.
std::string wrapped(const std::string& user)
{
    return "<|im_start|>system\n" + system_text + "<|im_end|>\n<|im_start|>user\n" + user
        + "<|im_end|>\n<|im_start|>assistant\n<think>\n\n</think>\n\n";
}

// A part as the job may hand it: blank lines before, spaces after.
const std::string part = "\n \n[00:00:01] Moi : Bonjour à tous.\n[00:12:00] Participants : Le budget.  \n";
// The leading blank lines and the trailing spaces and newline are removed, while the line break
// between the two lines stays.
const std::string trimmed_part = "[00:00:01] Moi : Bonjour à tous.\n[00:12:00] Participants : Le budget.";

} // namespace

TEST(Prompts, ChaptersPromptIsTheFormatAndThePartInChatTurns)
{
    // The count argument 3 appears as ", 3 au plus," in the instruction, and the part follows
    // "Transcription :" with no trailing newline.
    const std::string expected_user =
        "Voici la transcription d'une réunion.\n"
        "\n"
        "Réponds exactement dans ce format, sans rien d'autre :\n"
        "TITRE: un titre court de 3 à 8 mots\n"
        "RESUME: un résumé de 3 à 5 phrases\n"
        "CHAPITRES:\n"
        "- hh:mm:ss | titre du chapitre | une phrase courte qui résume ce chapitre\n"
        "\n"
        "Exemple de réponse (sur un autre sujet) :\n"
        "TITRE: Budget du deuxième trimestre\n"
        "RESUME: L'équipe a fait le bilan du trimestre et réglé le budget du suivant. Les ventes dépassent "
        "l'objectif.\n"
        "CHAPITRES:\n"
        "- 00:00:05 | Bilan du trimestre | Les ventes dépassent l'objectif de 10 %.\n"
        "- 00:12:40 | Budget à venir | Le budget marketing est réduit de moitié.\n"
        "\n"
        "Consigne : un chapitre par sujet principal, 3 au plus, qui couvrent toute la réunion du début à la fin "
        "(jamais un chapitre « Bonjour » ou « Introduction » pour une simple salutation) ; l'heure est celle de la "
        "ligne où le sujet commence.\n"
        "\n"
        "Transcription :\n"
        + trimmed_part;
    EXPECT_EQ(chapters_prompt(part, 3), wrapped(expected_user));
    // chapters_format alone also carries the count, checked here with 7.
    EXPECT_NE(chapters_format(7).find(", 7 au plus,"), std::string::npos);
    EXPECT_EQ(summary_system_prompt(), system_text);
}

// Unlike the chapters prompt, this one takes no count and asks for every task and every decision.
TEST(Prompts, ActionsPromptAsksForTimedTasksAndDecisions)
{
    const std::string expected_user =
        "Relis cette transcription de réunion et liste TOUTES les tâches à faire et TOUTES les décisions prises.\n"
        "\n"
        "Réponds exactement dans ce format, sans rien d'autre :\n"
        "ACTIONS:\n"
        "- hh:mm:ss | À faire : qui fait quoi, et pour quand si c'est dit\n"
        "- hh:mm:ss | Décision : ce qui a été décidé\n"
        "\n"
        "Exemple (sur un autre sujet) :\n"
        "ACTIONS:\n"
        "- 00:13:10 | Décision : le budget marketing passe à 5 000 euros.\n"
        "- 00:14:02 | À faire : Julien envoie le budget révisé avant jeudi.\n"
        "- 00:20:30 | Décision : la prochaine réunion aura lieu le 12.\n"
        "\n"
        "Consignes :\n"
        "- L'heure est celle de la ligne où l'action ou la décision est dite, recopiée telle quelle.\n"
        "- Reformule chaque action en une phrase courte et claire, avec la personne en premier : ne recopie pas la "
        "phrase dite. Exemple : « Claire déplace le bouton en haut de la page avant vendredi. »\n"
        "- Une même action ne s'écrit qu'une fois, même si elle est répétée dans la réunion (par exemple dans le "
        "récapitulatif de fin).\n"
        "- Les engagements de la personne qui enregistre (« Moi ») comptent aussi.\n"
        "- Un prix, une date, un outil, une offre ou un choix retenus sont des décisions.\n"
        "- Une question ou une simple remarque n'est pas une action. S'il n'y a rien, écris seulement « aucune ».\n"
        "\n"
        "Transcription :\n"
        + trimmed_part;
    EXPECT_EQ(actions_prompt(part), wrapped(expected_user));
}

TEST(Prompts, MergePromptOfNothingIsStillComplete)
{
    const std::string head = "Voici les résumés des différentes parties d'une même réunion.\n"
                             "\n"
                             "Réponds exactement dans ce format, sans rien d'autre :\n"
                             "TITRE: un titre court de 3 à 8 mots\n"
                             "RESUME: un résumé de 3 à 6 phrases\n"
                             "\n"
                             "Résumés :\n";
    // An empty set of summaries still yields the full instructions, ending right after "Résumés :"
    // and its newline.
    EXPECT_EQ(merge_prompt(""), wrapped(head));
    // Spaces before the first summary and blank lines after the last are trimmed, while the inner
    // newline stays.
    EXPECT_EQ(merge_prompt("  Premier.\nSecond.\n\n"), wrapped(head + "Premier.\nSecond."));
}
