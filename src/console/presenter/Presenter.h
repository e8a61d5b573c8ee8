#pragma once
// Shows the screen model on the terminal: keeps a copy of what the terminal shows and sends only
// what differs, in one write per update.

void PresenterInit();     // the terminal's content is unknown: the next update draws everything
void PresentScreen();     // brings the terminal up to the model
void PresenterRepaint();  // after a resize: size read anew, everything drawn again as at the start
// The terminal's description changed (its answer said who it is): drawn from now on as it says,
// and what was drawn relying on what it no longer claims (erases in the current colours, the
// colours themselves) drawn again at the next update.
void PresenterLearnTheTerminal();
// After the terminal was the user's for a while: modes, colours and cursor unknown, size read
// anew, everything drawn again as at the start.
void PresenterResume();
