#include "platform/obs_capture.h"

const ObsCaptureSources& native_capture_sources()
{
    return WINDOWS_CAPTURE_SOURCES;
}
