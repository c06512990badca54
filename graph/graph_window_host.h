// Opens the graph window from the meter panel and keeps the two in step: the
// window is made on first use, destroyed when its user closes it, and made
// anew on the next opening.
#pragma once

#include "graph/graph_form.h"

#include <QObject>
#include <QPointer>

namespace ampertrace
{

class PageOperations;
class ShowForm;

class GraphWindowHost : public QObject
{
    Q_OBJECT
public:
    // Links itself into `panel` (its Image1 button and its scale passing);
    // everything given outlives the host.
    GraphWindowHost(LogState &state, PageOperations &pages, ShowForm &panel,
                    QObject *parent = nullptr);
    ~GraphWindowHost() override;

    // The panel's Image1: create when needed, then show with the panel's scale.
    void open();

    // The graph window while it exists, else none.
    GraphForm *graphForm() const { return m_form; }

    // Links given to every window this host makes (the panel link is its own).
    void setLinks(GraphForm::Links links);

private:
    LogState &m_state;
    PageOperations &m_pages;
    ShowForm &m_panel;
    GraphForm::Links m_links;
    QPointer<GraphForm> m_form;
};

} // namespace ampertrace
