// What the driver does with the setup program, one function per way through.
#pragma once

#include <map>
#include <string>

using Options = std::map<std::wstring, std::wstring>;

// The wizard from the welcome page to its end. Options:
//   name=TEXT      the product name the captions must show (default empty)
//   initial=PATH   the folder the folder page must offer first
//   path=PATH      the folder typed in before going on to the copy page
//   links=yes|no   whether the settings hold shortcut entries (check box 801)
//   menu=yes|no    whether the settings name a Start-menu folder (check box 800)
//   reboot=yes|no  whether the settings ask for a restart (finish page)
//   restart=now|later   the choice on the finish page when reboot=yes
//   walk=full|short     full: also Back, Next, the browser and the No answers
//   startmenu=keep|off  off: untick 800, go on, come back and find it hidden
//   package=ok|missing|crc  what the copy shows: nothing more, the box for no
//                  package, or the checksum box for entry crcpath=PATH
//   end=ok|abort   abort: close the finish page with its close box, answer Yes
//   shots=NAME     screenshots are named NAME-<step>
int RunWizard(const Options& options);

// The unattended install: the success box is shown and answered. args=TEXT
// is put on the program's command line, which must change nothing.
int RunUnattended(const Options& options);

// An unattended install from a removable drive whose second volume is not
// there yet: the request for it (text=TEXT), answered Retry once while the
// volume is still missing and again after copying it from=PATH to=PATH; then
// the success box and exit status 0.
int RunVolumePrompt(const Options& options);

// An unattended install that ends with a fatal write error: the error box
// with text=TEXT, then the exit status status=N.
int RunFatal(const Options& options);
