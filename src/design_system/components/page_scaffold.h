#pragma once

#include <QList>
#include <QWidget>

namespace velmora::design {

class AppTopBar;

// A settings-style page: the top bar, the body with 16 px on the left and right, and an optional
// bottom bar. No background of its own.
class PageScaffold : public QWidget
{
    Q_OBJECT
public:
    PageScaffold(AppTopBar *topBar, QWidget *body, QWidget *bottomBar = nullptr, QWidget *parent = nullptr);

    AppTopBar *topBar() const { return m_topBar; }
    QWidget *body() const { return m_body; }
    QWidget *bottomBar() const { return m_bottomBar; }

private:
    AppTopBar *m_topBar;
    QWidget *m_body;
    QWidget *m_bottomBar;
};

// A business feature page: a flat top bar with the title, the actions and a back arrow that pops or,
// on the first page, goes home; the body without padding; an optional floating action button 16 px
// from the bottom-right corner.
class FeatureListScaffold : public QWidget
{
    Q_OBJECT
public:
    FeatureListScaffold(const QString &title, QWidget *body, const QList<QWidget *> &actions = {},
                        QWidget *floatingActionButton = nullptr, QWidget *parent = nullptr);

    AppTopBar *topBar() const { return m_topBar; }
    QWidget *body() const { return m_body; }
    QWidget *floatingActionButton() const { return m_fab; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    AppTopBar *m_topBar;
    QWidget *m_body;
    QWidget *m_fab;
};

} // namespace velmora::design
