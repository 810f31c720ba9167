// The system's warning sound, for a problem that needs the user's eyes.
#pragma once

// Rings the display's bell; does nothing where there is no display.
void beep_warning();
