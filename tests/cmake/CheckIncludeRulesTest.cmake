# Holds the include check to its verdicts (run by ctest: cmake -DCHECK=<the
# check> -DWORK=<scratch folder> -P). Each case is a tree of one file with one
# include: the file, what it includes, and whether the check keeps or breaks it.

set(cases
  "ui/base/LangText.cpp|ui/base/WindowTarget.h|kept"
  "ui/base/LangText.cpp|ui/controls/XEdit.h|broken"
  "ui/controls/XEdit.cpp|ui/base/LangText.h|kept"
  "ui/controls/XEdit.cpp|ui/dialogs/MessageBox.h|broken"
  "ui/lists/FolderModel.cpp|ui/controls/XEdit.h|kept"
  "ui/lists/FolderModel.cpp|ui/views/DlgView.h|broken"
  "ui/dialogs/BrowseDlg.cpp|ui/lists/FolderModel.h|kept"
  "ui/dialogs/SettingsDlg.cpp|ui/frame/MainFrame.h|broken"
  "ui/views/DlgView.cpp|ui/dialogs/ProgressDlg.h|kept"
  "ui/views/DlgView.cpp|ui/frame/MainFrame.h|broken"
  "ui/frame/MainFrame.cpp|ui/views/DlgView.h|kept"
  "ui/frame/MainFrame.cpp|ui/startup/KRApp.h|broken"
  "ui/startup/KRApp.cpp|ui/frame/MainFrame.h|kept"
  "ui/main.cpp|ui/startup/KRApp.h|kept"
  "ui/res/art/main.cpp|ui/res/art/Canvas.h|kept"
  "ui/res/art/main.cpp|ui/base/Colorref.h|broken"
  "ui/views/DlgView.cpp|ui/res/art/Canvas.h|broken"
  "ui/app/KRApp.cpp|ui/base/LangText.h|broken"
  "ui/views/DlgView.cpp|ui/app/LangText.h|broken"
  "core/db/MessageDb.cpp|ui/base/LangText.h|broken"
  "core/db/MessageDb.cpp|QString|broken"
  "platform/text/Utf.cpp|core/text/TextRules.h|broken"
  "service/main.cpp|core/db/MessageDb.h|kept"
  "cryptor/Container.cpp|platform/text/Utf.h|broken")

set(wrong "")
set(n 0)
foreach(case ${cases})
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 file)
  list(GET parts 1 included)
  list(GET parts 2 expected)
  math(EXPR n "${n} + 1")
  set(root ${WORK}/case${n})
  file(REMOVE_RECURSE ${root})
  file(WRITE ${root}/${file} "#include \"${included}\"\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${root} -P ${CHECK}
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  if(rc EQUAL 0)
    set(verdict kept)
  else()
    set(verdict broken)
  endif()
  if(NOT verdict STREQUAL expected)
    string(APPEND wrong "  ${file} including ${included}: ${verdict}, should be ${expected}\n")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})

if(wrong)
  message(FATAL_ERROR "The include check judged wrongly:\n${wrong}")
endif()
message(STATUS "The include check judged all ${n} cases rightly.")
