/*
 * Shows a critical message box through exec(), whose nested event loop holds the caller.
 */
#include "ApplicationError.h"

#include "ApplicationTitle.h"

#include <QMessageBox>

void showApplicationError(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, kApplicationTitle, text, QMessageBox::Ok, parent);
    box.exec();
}
