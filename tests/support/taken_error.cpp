/*
 * Copies the thread's COM error object into a plain struct; with none pending, GetErrorInfo
 * returns S_FALSE and the defaults come back, present being false.
 */
#include "support/taken_error.h"

#include "comrt/bstr.h"

TakenError TakeError() {
  TakenError taken;
  CComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, &info) != S_OK || !info) return taken;
  taken.present = true;
  info->GetGUID(&taken.iid);
  CComBSTR text;
  info->GetSource(&text);
  taken.source = text.ToAnsi();
  info->GetDescription(&text);
  taken.description = text.ToAnsi();
  info->GetHelpFile(&text);
  taken.helpFile = text.ToAnsi();
  info->GetHelpContext(&taken.helpContext);
  return taken;
}
