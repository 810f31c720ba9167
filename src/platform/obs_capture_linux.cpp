#include "platform/obs_capture.h"

const ObsCaptureSources& native_capture_sources()
{
    return LINUX_CAPTURE_SOURCES;
}
