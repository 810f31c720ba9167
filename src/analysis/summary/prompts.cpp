/*
 * Builds the prompts given to the language model. Each user text is wrapped in a chat template
 * with a fixed French system instruction. There are three user texts: chapters with a title and a
 * summary for one transcript part, actions and decisions for one part, and a merge of the parts'
 * summaries into one title and summary. Each prompt states the exact answer format whose headings
 * the answer parser looks for, often with an example on another subject, and ends with the part or
 * the summaries trimmed.
 */
#include "analysis/summary/prompts.h"

#include "text/unicode_text.h"

#include <initializer_list>

namespace {

std::string join_lines(std::initializer_list<std::string_view> lines)
{
    std::string text;
    bool first = true;
    for (std::string_view line : lines) {
        if (!first)
            text += '\n';
        text += line;
        first = false;
    }
    return text;
}

} // namespace

std::string_view summary_system_prompt()
{
    // The same instruction heads every prompt: French output, invent nothing, copy times as
    // written.
    return "Tu mets en forme des réunions en français à partir d'une transcription automatique, qui peut contenir des "
           "erreurs de reconnaissance. « Moi » est la personne qui a enregistré, « Participants » sont les autres. "
           "N'invente rien : si une information n'est pas dans le texte, ne l'écris pas. Recopie les heures exactement "
           "comme dans le texte.";
}

std::string wrap_chat_prompt(std::string_view user_text)
{
    // The text has a system turn and a user turn, then opens the assistant turn with an empty
    // think pair, so generation starts after it.
    std::string text = "<|im_start|>system\n";
    text += summary_system_prompt();
    text += "<|im_end|>\n<|im_start|>user\n";
    text += user_text;
    text += "<|im_end|>\n<|im_start|>assistant\n<think>\n\n</think>\n\n";
    return text;
}

std::string chapters_format(uint64_t chapter_count)
{
    // The last empty entry ends the text with "\n", and the "\n" added next makes a blank line
    // before the instruction, where chapter_count is the upper bound given to the model.
    return join_lines({
        "Réponds exactement dans ce format, sans rien d'autre :",
        "TITRE: un titre court de 3 à 8 mots",
        "RESUME: un résumé de 3 à 5 phrases",
        "CHAPITRES:",
        "- hh:mm:ss | titre du chapitre | une phrase courte qui résume ce chapitre",
        "",
        "Exemple de réponse (sur un autre sujet) :",
        "TITRE: Budget du deuxième trimestre",
        "RESUME: L'équipe a fait le bilan du trimestre et réglé le budget du suivant. Les ventes dépassent "
        "l'objectif.",
        "CHAPITRES:",
        "- 00:00:05 | Bilan du trimestre | Les ventes dépassent l'objectif de 10 %.",
        "- 00:12:40 | Budget à venir | Le budget marketing est réduit de moitié.",
        "",
    }) + "\nConsigne : un chapitre par sujet principal, " + std::to_string(chapter_count)
        + " au plus, qui couvrent toute la réunion du début à la fin (jamais un chapitre « Bonjour » ou "
          "« Introduction » pour une simple salutation) ; l'heure est celle de la ligne où le sujet commence.";
}

std::string_view merge_format()
{
    return "Réponds exactement dans ce format, sans rien d'autre :\n"
           "TITRE: un titre court de 3 à 8 mots\n"
           "RESUME: un résumé de 3 à 6 phrases";
}

std::string chapters_prompt(std::string_view part, uint64_t chapter_count)
{
    // The part is trimmed, so its own leading or trailing blank lines add no gap around
    // "Transcription :".
    return wrap_chat_prompt(join_lines({
        "Voici la transcription d'une réunion.",
        "",
        chapters_format(chapter_count),
        "",
        "Transcription :",
        trim_white_space(part),
    }));
}

std::string actions_prompt(std::string_view part)
{
    // Each item is asked for as time, "|", then "À faire :" or "Décision :", the prefixes
    // clean_ai_item strips.
    return wrap_chat_prompt(join_lines({
        "Relis cette transcription de réunion et liste TOUTES les tâches à faire et TOUTES les décisions prises.",
        "",
        "Réponds exactement dans ce format, sans rien d'autre :",
        "ACTIONS:",
        "- hh:mm:ss | À faire : qui fait quoi, et pour quand si c'est dit",
        "- hh:mm:ss | Décision : ce qui a été décidé",
        "",
        "Exemple (sur un autre sujet) :",
        "ACTIONS:",
        "- 00:13:10 | Décision : le budget marketing passe à 5 000 euros.",
        "- 00:14:02 | À faire : Julien envoie le budget révisé avant jeudi.",
        "- 00:20:30 | Décision : la prochaine réunion aura lieu le 12.",
        "",
        "Consignes :",
        "- L'heure est celle de la ligne où l'action ou la décision est dite, recopiée telle quelle.",
        "- Reformule chaque action en une phrase courte et claire, avec la personne en premier : ne recopie pas la "
        "phrase dite. Exemple : « Claire déplace le bouton en haut de la page avant vendredi. »",
        "- Une même action ne s'écrit qu'une fois, même si elle est répétée dans la réunion (par exemple dans le "
        "récapitulatif de fin).",
        "- Les engagements de la personne qui enregistre (« Moi ») comptent aussi.",
        "- Un prix, une date, un outil, une offre ou un choix retenus sont des décisions.",
        "- Une question ou une simple remarque n'est pas une action. S'il n'y a rien, écris seulement « aucune ».",
        "",
        "Transcription :",
        trim_white_space(part),
    }));
}

std::string merge_prompt(std::string_view summaries)
{
    // The summaries are joined beforehand by the caller, and the whole text is trimmed like a
    // transcript part.
    return wrap_chat_prompt(join_lines({
        "Voici les résumés des différentes parties d'une même réunion.",
        "",
        merge_format(),
        "",
        "Résumés :",
        trim_white_space(summaries),
    }));
}
