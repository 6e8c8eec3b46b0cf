/*
 * Keeps each slot's entries sorted by start and finds the running entry with a cursor per slot, so
 * playing forward scans few entries per frame. The editor operations reach slots and entries
 * through bounds-checked access. Render asks every slot for the entry that holds the time and
 * updates that entry's complex with the entry's interval.
 */
#include "DemoSys/CKWTimeLine.h"

namespace Kabelwurm::DemoSys {

void CKWTimeLine::Slot::Insert(const CKWGenInterval<int>& interval, CKWComplex* complex) {
    auto position = m_CEntries.Begin();
    while (position != m_CEntries.End() && position->interval.GetStart() < interval.GetStart()) ++position;
    m_CEntries.Insert(position, 1, _sEntry{complex, interval});
}

void CKWTimeLine::Slot::Erase(unsigned int index) {
    // Called only for its bounds check, so a bad index throws before anything is erased.
    m_CEntries.At(index);
    m_CEntries.Erase(m_CEntries.Begin() + index, m_CEntries.Begin() + index + 1);
}

// A forward search from the entry found last, starting over from the first
// entry when the time went back.
CKWTimeLine::Slot::_sEntry* CKWTimeLine::Slot::FindEntry(const CKWGenTimeValue<int>& time) {
    const int t = time.Get();
    if (m_CEntries.Size() == 0) return nullptr;
    // The cursor restarts at the first entry when entries were erased below it, or when the time
    // lies before the cursor's entry.
    if (m_uCursor >= m_CEntries.Size()) m_uCursor = 0;
    if (m_CEntries[m_uCursor].interval.GetStart() > t) m_uCursor = 0;
    for (;;) {
        _sEntry& entry = m_CEntries[m_uCursor];
        if (entry.interval.GetStart() <= t && t < entry.interval.GetEnd()) return &entry;
        if (m_uCursor + 1 == m_CEntries.Size()) return nullptr;
        ++m_uCursor;
        // Starts are sorted, so no later entry can hold t; with [0,100) and [200,300) and t = 150,
        // the cursor stays on the second entry for the next frame.
        if (m_CEntries[m_uCursor].interval.GetStart() > t) return nullptr;
    }
}

CKWTimeLine::CKWTimeLine(Time::IKWTimeSource* clock) : m_CSlots(6), m_pIClock(clock) { Clear(); }

void CKWTimeLine::ResetInterval() {
    SetStart(CKWGenTimeValue<int>(0));
    SetLength(10000);
}

void CKWTimeLine::Clear() {
    m_CSlots.Clear();
    m_CSlots.Insert(m_CSlots.End(), m_CSlots.Capacity(), Slot());
    ResetInterval();
    if (m_pIClock != nullptr && m_pIClock->GetState() == Time::IKWTimeSource::kRunning) m_pIClock->Stop();
}

void CKWTimeLine::SetSlotCount(unsigned int count) {
    if (count < m_CSlots.Size())
        m_CSlots.Erase(m_CSlots.Begin() + count, m_CSlots.End());
    else
        m_CSlots.Insert(m_CSlots.End(), count - m_CSlots.Size(), Slot());
}

void CKWTimeLine::InsertItem(unsigned int slot, const CKWGenInterval<int>& interval, CKWComplex* complex) {
    GetSlot(slot).Insert(interval, complex);
}

void CKWTimeLine::EraseItem(unsigned int slot, unsigned int item) { GetSlot(slot).Erase(item); }

void CKWTimeLine::UpdateItem(unsigned int item, unsigned int slot, const CKWGenInterval<int>& interval) {
    MoveItem(item, slot, slot, interval);
}

void CKWTimeLine::MoveItem(unsigned int item, unsigned int slot, unsigned int newSlot,
                           const CKWGenInterval<int>& interval) {
    // Both slots are looked up before the entry is erased, so a bad newSlot throws with the source
    // untouched.
    Slot& target = GetSlot(newSlot);
    Slot& source = GetSlot(slot);
    CKWComplex* complex = source.GetEntry(item).complex;
    source.Erase(item);
    target.Insert(interval, complex);
}

void CKWTimeLine::ReplaceComplex(CKWComplex* old, CKWComplex* replacement) {
    for (Slot& slot : m_CSlots)
        for (unsigned int i = 0; i < slot.GetEntryCount(); ++i)
            if (slot.GetEntry(i).complex == old) slot.GetEntry(i).complex = replacement;
}

void CKWTimeLine::Render(const CKWGenTimeValue<int>& time, bool modifiersOnly) {
    // A timeline that ends at or before 0 renders nothing.
    if (GetEnd() <= 0) return;
    for (Slot& slot : m_CSlots)
        if (Slot::_sEntry* entry = slot.FindEntry(time)) entry->complex->Update(time, &entry->interval, modifiersOnly);
}

}  // namespace Kabelwurm::DemoSys
