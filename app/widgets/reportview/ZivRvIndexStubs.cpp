// TEMPORARY: stand-ins for the index operations until the index's own file is merged. Remove then.
#include "app/widgets/reportview/ZivAbstractReportView.h"
#include "app/widgets/reportview/ZivRvIndex.h"

namespace kx::widgets {

void TZivAbstractReportView::SetInternalSortColumn(int32_t) {}
void TZivAbstractReportView::SetActiveIndexerView(const std::string&) {}
void TZivAbstractReportView::DeleteViewIndexes(const std::string&) {}
void TZivAbstractReportView::ClearIndexList() {}
int32_t TZivAbstractReportView::DoCompareFields(void*, void*, int32_t) {
    return 0;
}
bool TZivAbstractReportView::DoFilter(void*, int32_t) {
    return true;
}
long double TZivAbstractReportView::DoGetFieldAsFloat(void*, int32_t) {
    return 0;
}
int32_t TZivAbstractReportView::Find(void*) {
    return -1;
}
void TZivAbstractReportView::SetMultiSelect(bool) {}
bool TZivAbstractReportView::SortingSuppressed() const {
    return false;
}

} // namespace kx::widgets
