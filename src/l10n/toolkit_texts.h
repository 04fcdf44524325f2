#pragma once

#include <QTranslator>

namespace velmora::l10n {

// The texts of the toolkit's own dialogs (the file dialog's labels, buttons and columns), in Chinese
// while Chinese is active and as the toolkit has them otherwise, so that a file dialog opened from the
// Chinese interface speaks Chinese. The localization binding installs one on the application.
class ToolkitTexts : public QTranslator
{
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;
};

} // namespace velmora::l10n
