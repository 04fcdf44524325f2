#pragma once

#include <QWidget>

#include <functional>

class QLineEdit;
class QPlainTextEdit;

namespace velmora::design {

class OutlineFieldFrame;

// A fixed text shown as the hint of a read-only field, centred in a box 56 high.
class AppInput : public QWidget
{
    Q_OBJECT
public:
    explicit AppInput(const QString &hint, QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return m_edit; }
    QSize sizeHint() const override;

private:
    QLineEdit *m_edit;
};

// A multi-line field whose text nobody reads: at least `minLines` lines high even when empty, it grows
// with its text up to `maxLines` lines and scrolls after that. With `maxLines` 1 it is a single-line
// field (Enter inserts no line break).
class TextArea : public QWidget
{
    Q_OBJECT
public:
    TextArea(const QString &hint, int minLines, int maxLines, QWidget *parent = nullptr);

    QPlainTextEdit *editor() const { return m_edit; }
    OutlineFieldFrame *frame() const { return m_frame; }
    // The number of lines the field is high now.
    int visibleLines() const { return m_lines; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitHeight();

    QPlainTextEdit *m_edit;
    OutlineFieldFrame *m_frame;
    int m_minLines;
    int m_maxLines;
    int m_lines = 0;
};

// A search field in a box 56 high with a leading search icon; Enter calls the submit callback with
// the entered text.
class SearchInput : public QWidget
{
    Q_OBJECT
public:
    SearchInput(const QString &hint, std::function<void(const QString &)> onSubmitted, QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return m_edit; }

private:
    QLineEdit *m_edit;
};

} // namespace velmora::design
