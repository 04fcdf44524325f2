#pragma once

#include <QObject>
#include <QString>

namespace velmora::design {

// The text of a field, owned by the page that reads it: the field shows the controller's text and
// writes every edit back to it.
class TextEditingController : public QObject
{
    Q_OBJECT
public:
    explicit TextEditingController(QObject *parent = nullptr);
    explicit TextEditingController(const QString &text, QObject *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    void clear() { setText(QString()); }

signals:
    void textChanged(const QString &text);

private:
    QString m_text;
};

} // namespace velmora::design
