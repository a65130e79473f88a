/*
 * Searches the document's forms for a string, lists the places and signals the one chosen. Forms
 * go into m_search as the document reports them; Find fills m_hits from it, the table model reads
 * that same vector, and ChooseHit marks a row and emits HitChosen. Code that changes m_hits must
 * then reset the model and m_nCurrent. m_bStale says that the string, the option or the forms
 * changed since the last search, so stepping searches again instead of moving.
 */
#include "views/FindPane.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

#include <algorithm>

#include "doc/KestrinDoc.h"
#include "res/Strings.h"

namespace {

QString Text(int nId) { return QString::fromStdString(LoadString(nId)); }

}  // namespace

// The places found, one row each: form title, page, the text around.
class CFindResultModel : public QAbstractTableModel {
public:
    // Keeps references, not copies: the rows are the pane's own m_hits.
    CFindResultModel(const CKestrinDoc& doc, const CFormSearch& search, const std::vector<CSearchHit>& hits,
                     QObject* pParent)
        : QAbstractTableModel(pParent), m_doc(doc), m_search(search), m_hits(hits) {}

    int rowCount(const QModelIndex& parent) const override {
        // The table is flat. A row answers 0 here, or the tree view would look for children below
        // it.
        return parent.isValid() ? 0 : static_cast<int>(m_hits.size());
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 3; }

    QVariant data(const QModelIndex& index, int nRole) const override {
        if (!index.isValid() || index.row() >= rowCount({})) return {};
        // The tool tip repeats the cell's text, which helps where the column cuts it off.
        if (nRole != Qt::DisplayRole && nRole != Qt::AccessibleTextRole && nRole != Qt::ToolTipRole) return {};
        const CSearchHit& hit = m_hits[static_cast<std::size_t>(index.row())];
        switch (index.column()) {
        case 0: {
            const CForm* pForm = m_doc.GetForm(hit.m_nForm);
            return pForm ? QString::fromStdString(pForm->GetTitleText()) : QString();
        }
        case 1:
            return QString::number(hit.m_nPage + 1);
        default:
            // The surrounding text is looked up when the cell is asked for, so m_search must still
            // hold the forms that the hits refer to.
            return QString::fromStdString(m_search.GetContext(hit).m_strText);
        }
    }

    QVariant headerData(int nSection, Qt::Orientation orientation, int nRole) const override {
        if (orientation != Qt::Horizontal || nRole != Qt::DisplayRole) return {};
        static const int ids[] = {IDS_FIND_COL_TITLE, IDS_FIND_COL_PAGE, IDS_FIND_COL_TEXT};
        return nSection >= 0 && nSection < 3 ? Text(ids[nSection]) : QVariant();
    }

    // Called once m_hits has its new content; attached views drop their rows and selection and
    // read the vector afresh.
    void Reset() {
        beginResetModel();
        endResetModel();
    }

private:
    const CKestrinDoc& m_doc;
    const CFormSearch& m_search;
    const std::vector<CSearchHit>& m_hits;
};

// pDoc must not be null: the model takes a reference to it and its forms are read here.
CFindPane::CFindPane(CKestrinDoc* pDoc, QWidget* pParent) : QDockWidget(Text(IDS_FIND_CAPTION), pParent), m_pDoc(pDoc) {
    setObjectName(QStringLiteral("FindPane"));
    setFeatures(QDockWidget::DockWidgetClosable);
    setAllowedAreas(Qt::BottomDockWidgetArea);

    auto* pBody = new QWidget(this);
    auto* pLayout = new QGridLayout(pBody);
    auto* pLabel = new QLabel(Text(IDS_FIND_LABEL), pBody);
    m_pEdit = new QLineEdit(pBody);
    m_pEdit->setObjectName(QStringLiteral("FindEdit"));
    pLabel->setBuddy(m_pEdit);
    // A screen reader should not speak the mnemonic or the colon: "Text(&N):" becomes "Text".
    m_pEdit->setAccessibleName(pLabel->text().remove(QStringLiteral("(&N)")).remove(QLatin1Char(':')));
    m_pExact = new QCheckBox(Text(IDS_FIND_EXACT), pBody);
    m_pExact->setObjectName(QStringLiteral("FindExact"));
    m_pFind = new QPushButton(Text(IDS_FIND_BUTTON), pBody);
    m_pFind->setObjectName(QStringLiteral("FindButton"));
    m_pCount = new QLabel(pBody);
    m_pCount->setObjectName(QStringLiteral("FindCount"));
    m_pResults = new QTreeView(pBody);
    m_pResults->setObjectName(QStringLiteral("FindResults"));
    m_pResults->setAccessibleName(Text(IDS_FIND_RESULTS));
    m_pResults->setRootIsDecorated(false);
    m_pResults->setUniformRowHeights(true);
    m_pResults->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pResults->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pResults->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pModel = new CFindResultModel(*m_pDoc, m_search, m_hits, this);
    m_pResults->setModel(m_pModel);
    m_pResults->header()->setStretchLastSection(true);
    m_pResults->setColumnWidth(0, 240);
    m_pResults->setColumnWidth(1, 56);

    pLayout->addWidget(pLabel, 0, 0);
    pLayout->addWidget(m_pEdit, 0, 1);
    pLayout->addWidget(m_pFind, 0, 2);
    pLayout->addWidget(m_pExact, 1, 1);
    pLayout->addWidget(m_pCount, 1, 2);
    pLayout->addWidget(m_pResults, 2, 0, 1, 3);
    pLayout->setColumnStretch(1, 1);
    setWidget(pBody);

    connect(m_pEdit, &QLineEdit::returnPressed, this, &CFindPane::Find);
    connect(m_pFind, &QPushButton::clicked, this, &CFindPane::Find);
    // Typing does not search; the old places stay listed until the next Find.
    connect(m_pEdit, &QLineEdit::textChanged, this, [this] { m_bStale = true; });
    connect(m_pExact, &QCheckBox::toggled, this, [this] { m_bStale = true; });
    // Must come after setModel, which gives the view a new selection model.
    connect(m_pResults->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (!m_bChoosing && current.isValid()) ChooseHit(current.row());
            });
    // Activating the row that is already current changes no row, so this connection is what shows
    // its place again.
    connect(m_pResults, &QTreeView::activated, this, [this](const QModelIndex& index) { ChooseHit(index.row()); });

    connect(m_pDoc, &CKestrinDoc::FormsReset, this, &CFindPane::OnFormsReset);
    connect(m_pDoc, &CKestrinDoc::FormsAppended, this, &CFindPane::OnFormsAppended);
    // Takes in the forms that were open before the signals were connected.
    OnFormsAppended(0, m_pDoc->GetFormCount());
}

CFindPane::~CFindPane() = default;

void CFindPane::OnFormsReset() {
    m_search.Clear();
    ClearResults();
}

// Starts at the search's own count, not at nFirst, so that no form is added twice: with 3 forms
// held, a call with (2, 3) adds forms 3 and 4.
void CFindPane::OnFormsAppended(int nFirst, int nCount) {
    // The search's form i is the document's form i.
    for (int i = m_search.GetFormCount(); i < nFirst + nCount; ++i) m_search.AddForm(m_pDoc->GetForm(i));
    m_bStale = true;
}

// The string in the edit stays, and being stale it is searched for again at the next step.
void CFindPane::ClearResults() {
    m_hits.clear();
    m_nCurrent = -1;
    m_bStale = true;
    m_pModel->Reset();
    m_pCount->clear();
    emit ResultsChanged();
}

void CFindPane::Activate() {
    show();
    raise();
    m_pEdit->setFocus(Qt::ShortcutFocusReason);
    m_pEdit->selectAll();
}

// ResultsChanged goes out while no place is chosen yet; HitChosen for the first place follows it.
void CFindPane::Find() {
    const QString strQuery = m_pEdit->text();
    m_hits = m_search.Find(strQuery.toStdString(), m_pExact->isChecked());
    m_nCurrent = -1;
    m_bStale = false;
    m_pModel->Reset();
    if (strQuery.isEmpty()) {
        m_pCount->clear();
    } else if (m_hits.empty()) {
        m_pCount->setText(Text(IDS_FIND_NONE));
    } else {
        m_pCount->setText(QString::fromStdString(FormatMessageText(LoadPluralString(IDS_FIND_COUNT, m_hits.size()), {std::to_string(m_hits.size())})));
    }
    emit ResultsChanged();
    if (!m_hits.empty()) ChooseHit(0);
}

// A stale search is run instead of a move, and Find chooses the first place in either direction.
// With no string to search for, the pane is opened for typing.
void CFindPane::Step(int nDelta) {
    if (m_bStale) {
        if (m_pEdit->text().isEmpty()) {
            Activate();
            return;
        }
        Find();
        return;
    }
    if (m_hits.empty()) return;
    const int n = static_cast<int>(m_hits.size());
    // Adding n before the second % keeps the index from going negative. With n = 5, next from 4
    // gives 0 and previous from 0 gives (-1 + 5) % 5 = 4. With none chosen, next takes 0 and
    // previous 4.
    ChooseHit(m_nCurrent < 0 ? (nDelta > 0 ? 0 : n - 1) : ((m_nCurrent + nDelta) % n + n) % n);
}

void CFindPane::FindNext() { Step(1); }

void CFindPane::FindPrevious() { Step(-1); }

void CFindPane::ChooseHit(int nIndex) {
    if (nIndex < 0 || nIndex >= static_cast<int>(m_hits.size())) return;
    m_nCurrent = nIndex;
    // Setting the current index fires currentRowChanged, which would call back here and emit
    // HitChosen twice.
    m_bChoosing = true;
    const QModelIndex index = m_pModel->index(nIndex, 0);
    m_pResults->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_pResults->scrollTo(index);
    m_bChoosing = false;
    // Comes last, so that slots find the list and m_nCurrent already set. The reference is good
    // only until m_hits changes.
    emit HitChosen(m_hits[static_cast<std::size_t>(nIndex)]);
}

// Compares with the last index only, so hits of one form must stand together: forms 0, 0, 2, 2, 5
// give 0, 2, 5.
std::vector<int> CFindPane::GetFoundForms() const {
    std::vector<int> forms;
    for (const CSearchHit& hit : m_hits)
        if (forms.empty() || forms.back() != hit.m_nForm) forms.push_back(hit.m_nForm);
    return forms;
}
