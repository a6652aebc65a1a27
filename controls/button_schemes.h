// The two colour schemes of the system's buttons.
#pragma once

class CSkinButton;

// Grey face in every state; black caption while the pointer is away, the palette's button
// text while it is over the button or the button is pressed (slots 0, 2, 3, 4).
void ApplyGreyScheme(CSkinButton* button);

// Blue face and white caption in every state (slots 0, 2, 1, 3, 4; slot 5 stays).
void ApplyBlueScheme(CSkinButton* button);
