#pragma once

// A ring in the palette's selection colour around the text box or pane that has the keyboard:
// a style sheet's border (a shaded answer, a comment still wanted) or a style that draws no
// focus on a frame would otherwise leave the expert not knowing where the keys go. One ring for
// the whole program, following the focus; started once, by the first window.
namespace FocusRing {
void follow();
}
