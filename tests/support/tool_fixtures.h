// The loopback stand-ins of the tool manager's services: small files with
// their own pins, served where the catalogue looks for the real ones.
//
//     HttpsTestServer server;
//     ToolsSetup setup = loopback_tools_setup(server);   // release archives, 2 s stall limit
//     serve_models(server, setup);                       // the three speech files, pinned in setup
#pragma once

#include "records/release.h"
#include "support/https_test_server.h"
#include "support/zip_builder.h"
#include "tools/tool_archive.h"

#include <string>
#include <string_view>
#include <vector>

std::string sha256_hex_of(std::string_view bytes);

// Every service on the server, archives as the source, small limits.
ToolsSetup loopback_tools_setup(const HttpsTestServer& server);

// Serves the bytes at `path` and describes them as a release asset with a
// "sha256:" digest.
Asset served_asset(HttpsTestServer& server, const std::string& path, const std::string& name,
                   const std::string& bytes);

// Serves stand-ins of both speech models, the voice detector and the
// language model at their catalogue paths (the models behind a redirect, as
// Hugging Face does) and pins them in the setup. Contents: "<file name>
// stand-in" repeated to a few KiB.
void serve_models(HttpsTestServer& server, ToolsSetup& setup);
std::string model_stand_in(std::string_view file_name);

// A FFmpeg-Builds "latest" release and a whisper.cpp release list whose
// archives hold the programs (each a small shell script printing its name).
void serve_ffmpeg_release(HttpsTestServer& server, const std::string& owner);
void serve_whisper_releases(HttpsTestServer& server);
