#include "graph/graph_window_host.h"

#include "panel/show_form.h"

namespace ampertrace
{

GraphWindowHost::GraphWindowHost(LogState &state, PageOperations &pages, ShowForm &panel,
                                 QObject *parent)
    : QObject(parent), m_state(state), m_pages(pages), m_panel(panel)
{
    ShowForm::GraphWindowLink link;
    link.isShown = [this] { return m_form != nullptr && m_form->isVisible(); };
    link.applyScale = [this](const QString &text) {
        if (m_form == nullptr)
            return;
        m_form->setScaleText(text);
        m_form->Combo1_Clicktwo();
    };
    link.open = [this] { open(); };
    m_panel.setGraphWindowLink(std::move(link));
}

GraphWindowHost::~GraphWindowHost()
{
    m_panel.setGraphWindowLink({});
    delete m_form.data(); // a top-level window of its own: not a child of anything
}

void GraphWindowHost::setLinks(GraphForm::Links links)
{
    m_links = std::move(links);
}

void GraphWindowHost::open()
{
    if (m_form == nullptr) {
        m_form = new GraphForm(m_state, m_pages);
        GraphForm::Links links = m_links;
        links.applyPanelScale = [this](const QString &text) {
            m_panel.setScaleText(text);
            m_panel.Combo1_Clicktwo();
        };
        m_form->setLinks(std::move(links));
    }
    m_form->openWithScale(m_panel.scaleText());
}

} // namespace ampertrace
