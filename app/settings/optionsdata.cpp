#include "app/settings/optionsdata.h"

#include <vector>

#include "app/settings/commonclass.h"

namespace {

void CopyProps(const TClassInfo& Info, TPersistent& To, const TPersistent& From) {
  // The getters take no const record, but only read it.
  auto* from = const_cast<TPersistent*>(&From);
  const std::vector<TPropInfo>& props = Info.Props();
  for (size_t i = ComponentClassInfo().Props().size(); i < props.size(); ++i) {
    const TPropInfo& p = props[i];
    switch (p.Kind) {
      case TPropKind::pkFloat: p.SetFloat(&To, p.GetFloat(from)); break;
      case TPropKind::pkString: p.SetStr(&To, p.GetStr(from)); break;
      case TPropKind::pkWideString: p.SetWStr(&To, p.GetWStr(from)); break;
      default: p.SetOrd(&To, p.GetOrd(from)); break;
    }
  }
}

}  // namespace

void CopyPublished(TIOParas& To, const TIOParas& From) { CopyProps(IOParasClass(), To, From); }

void CopyPublished(TOptionsInfo& To, const TOptionsInfo& From) { CopyProps(OptionsInfoClass(), To, From); }
