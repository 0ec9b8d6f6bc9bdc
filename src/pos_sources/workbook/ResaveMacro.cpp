/*
 * Supplies the two texts that install the re-save macro in a LibreOffice profile: the listing of
 * the Basic library Standard, and the module itself as XML. The module's Basic opens the source
 * hidden, with the file's macros and link updates off and an import filter only when one is given.
 * It keeps only spreadsheets not read by a Text filter, renames the first sheet, recalculates and
 * stores an MS Excel 97 copy. It appends "started", then "opened" after the load and "saved" after
 * the store; a refused file or any error closes the document and ends LibreOffice before "saved",
 * so the last status line tells how far it got.
 */
#include "pos_sources/workbook/ResaveMacro.h"

namespace tolvex::workbook {

// The listing keeps Module1 beside the added module, so the library names both; `moduleName` goes
// into the library:name attribute exactly as given, for instance "TolvexResave" to match
// kResaveModule.
std::string standardLibrary(const std::string& moduleName) {
    // The raw string is cut just before the attribute value and resumed after it, so the name sits
    // between two fixed parts of the XML.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE library:library PUBLIC "-//OpenOffice.org//DTD OfficeDocument 1.0//EN" "library.dtd">
<library:library xmlns:library="http://openoffice.org/2000/library" library:name="Standard" library:readonly="false" library:passwordprotected="false">
 <library:element library:name="Module1"/>
 <library:element library:name=")" +
           moduleName + R"("/>
</library:library>
)";
}

// Basic inside XML: "&", "<", ">" and '"' are written as entities.
const std::string_view kResaveModule = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE script:module PUBLIC "-//OpenOffice.org//DTD OfficeDocument 1.0//EN" "module.dtd">
<script:module xmlns:script="http://openoffice.org/2000/script" script:name="TolvexResave" script:language="StarBasic">
Sub WriteStatus(url As String, text As String)
    Dim n As Integer
    n = FreeFile
    Open url For Append As #n
    Print #n, text
    Close #n
End Sub

Sub Main
    Dim statusUrl As String, sourceUrl As String, targetUrl As String
    Dim filterName As String, sheetName As String, usedFilter As String
    Dim doc As Object, arg As Variant
    statusUrl = Environ(&quot;TOLVEX_RESAVE_STATUS&quot;)
    sourceUrl = Environ(&quot;TOLVEX_RESAVE_SOURCE&quot;)
    targetUrl = Environ(&quot;TOLVEX_RESAVE_TARGET&quot;)
    filterName = Environ(&quot;TOLVEX_RESAVE_FILTER&quot;)
    sheetName = @SHEET_NAME@
    WriteStatus(statusUrl, &quot;started&quot;)
    On Error GoTo Failed
    &apos; Hidden, no macros of the file run, no links updated. The file is the program&apos;s own
    &apos; copy: a read-only document would keep its old sheet name.
    Dim loadArgs(2) As New com.sun.star.beans.PropertyValue
    loadArgs(0).Name = &quot;Hidden&quot; : loadArgs(0).Value = True
    loadArgs(1).Name = &quot;MacroExecutionMode&quot; : loadArgs(1).Value = 0
    loadArgs(2).Name = &quot;UpdateDocMode&quot; : loadArgs(2).Value = 0
    If filterName &lt;&gt; &quot;&quot; Then
        ReDim Preserve loadArgs(3) As New com.sun.star.beans.PropertyValue
        loadArgs(3).Name = &quot;FilterName&quot; : loadArgs(3).Value = filterName
    End If
    doc = StarDesktop.loadComponentFromURL(sourceUrl, &quot;_blank&quot;, 0, loadArgs())
    If IsNull(doc) Then GoTo Finish
    WriteStatus(statusUrl, &quot;opened&quot;)
    If Not doc.supportsService(&quot;com.sun.star.sheet.SpreadsheetDocument&quot;) Then GoTo CloseDocument
    For Each arg In doc.getArgs()
        If arg.Name = &quot;FilterName&quot; Then usedFilter = arg.Value
    Next
    &apos; Plain text opened as a sheet is no workbook.
    If Left(usedFilter, 4) = &quot;Text&quot; Then GoTo CloseDocument
    doc.Sheets.getByIndex(0).Name = sheetName
    &apos; Formula results as the copy stores them: an import may leave them uncalculated.
    doc.calculateAll()
    Dim storeArgs(0) As New com.sun.star.beans.PropertyValue
    storeArgs(0).Name = &quot;FilterName&quot; : storeArgs(0).Value = &quot;MS Excel 97&quot;
    doc.storeToURL(targetUrl, storeArgs())
    WriteStatus(statusUrl, &quot;saved&quot;)
CloseDocument:
    doc.close(True)
Finish:
    StarDesktop.terminate()
    Exit Sub
Failed:
    On Error Resume Next
    If Not IsNull(doc) Then doc.close(True)
    StarDesktop.terminate()
End Sub

</script:module>
)";

} // namespace tolvex::workbook
