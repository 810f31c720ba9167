// The sentences a cancelled job ends with; every runner that kills its child
// for a raised cancel flag returns its job's one.
#pragma once

// The transcription job and its runners (extraction, whisper-cli, slides).
inline constexpr const char* TRANSCRIPTION_CANCELLED_TEXT = "Transcription annulée.";
// The AI formatting job and its engine runner.
inline constexpr const char* AI_CANCELLED_TEXT = "Travail de l'IA annulé.";
