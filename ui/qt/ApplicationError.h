#pragma once

class QString;
class QWidget;

// The application's own error display, for failures of the program itself rather than of a
// conversion: a modal box captioned with the application's title, with the error icon and a single
// OK button. Returns once the box has been closed.
void showApplicationError(QWidget* parent, const QString& text);
