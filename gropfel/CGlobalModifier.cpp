/*
 * Binds the "curtl" and "dumpfiles" parameters to callbacks that act only when a player is
 * attached: they select the player's timeline, or switch file-list logging and edit mode.
 * FollowCurrentTimeLine writes the player's current timeline back into "curtl".
 */
#include "CGlobalModifier.h"

#include "Data/CKWException.h"
#include "DemoSys/CKWStreamDispatcher.h"

// The $GLOBAL modifier is the player's own: its parameters switch the
// player's current timeline and edit mode, so it reaches into CGropfel.
#include "CGropfel.h"

using Kabelwurm::Common::CKWMethodPtr;
using Kabelwurm::DemoSys::CKWParam;

CGlobalModifier::CGlobalModifier(CGropfel* player, Kabelwurm::DemoSys::IEntityFactory* factory)
    : CKWModifier(factory), m_CCurrentTimeLine(0), m_pCPlayer(player), m_CDumpFiles(false) {
    DeclareParams();
}

CGlobalModifier::CGlobalModifier(Kabelwurm::DemoSys::IEntityFactory* factory)
    : CKWModifier(factory), m_CCurrentTimeLine(0), m_CDumpFiles(true) {
    DeclareParams();
}

void CGlobalModifier::DeclareParams() {
    GetParamBlock()->Add(new CKWParam(&m_CCurrentTimeLine, "curtl",
                                      new CKWMethodPtr<CGlobalModifier>(this, &CGlobalModifier::OnCurrentTimeLineChanged)));
    GetParamBlock()->Add(new CKWParam(&m_CDumpFiles, "dumpfiles",
                                      new CKWMethodPtr<CGlobalModifier>(this, &CGlobalModifier::OnDumpFilesChanged)));
}

// The int is read as unsigned, so a negative value such as -1 becomes 4294967295 and fails the
// bounds check like any index at or past the count. "curtl" is reset to the current timeline
// before the throw, so the parameter never keeps the refused index.
void CGlobalModifier::OnCurrentTimeLineChanged() {
    if (m_pCPlayer == nullptr) return;
    const auto index = static_cast<unsigned int>(m_CCurrentTimeLine.GetValue());
    if (index >= m_pCPlayer->GetTimeLines().Size()) {
        FollowCurrentTimeLine();
        Kabelwurm::Data::KWThrowIndexOutOfBounds();
    }
    m_pCPlayer->SelectTimeLine(index);
}

void CGlobalModifier::OnDumpFilesChanged() {
    if (m_pCPlayer == nullptr) return;
    Kabelwurm::DemoSys::CKWStreamDispatcher::Instance()->SetFileListLogging(m_CDumpFiles.GetValue());
    m_pCPlayer->SetEditMode(m_CDumpFiles.GetValue());
}

void CGlobalModifier::SelectTimeLine(int index) {
    m_CCurrentTimeLine = index;
    OnCurrentTimeLineChanged();
}

void CGlobalModifier::FollowCurrentTimeLine() {
    if (m_pCPlayer == nullptr) return;
    CKWArray<CKWTimeLine*>& timelines = m_pCPlayer->GetTimeLines();
    // When the current timeline is not in the list, "curtl" keeps its old value.
    for (unsigned int i = 0; i < timelines.Size(); ++i)
        if (timelines[i] == m_pCPlayer->GetCurrentTimeLine()) m_CCurrentTimeLine = static_cast<int>(i);
}
