<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name></name>
    <message id="ID_ZOOM_IN">
        <source>帳票を拡大して表示
拡大</source>
        <translation>Show the form larger
Zoom In</translation>
    </message>
    <message id="ID_ZOOM_OUT">
        <source>帳票を縮小して表示
縮小</source>
        <translation>Show the form smaller
Zoom Out</translation>
    </message>
    <message id="ID_ZOOM_ACTUAL">
        <source>帳票を等倍で表示
等倍</source>
        <translation>Show the form at actual size
Actual Size</translation>
    </message>
    <message id="ID_PRINT_RANGE">
        <source>帳票の印刷範囲を設定
印刷範囲</source>
        <translation>Set the form&apos;s print range
Print Range</translation>
    </message>
    <message id="ID_INDICATOR_TITLE">
        <source>通行経路表</source>
        <translation>Route Table</translation>
    </message>
    <message id="ID_INDICATOR_PAGE">
        <source>1/2 ﾍﾟｰｼﾞ</source>
        <translation>Page 1/2</translation>
    </message>
    <message id="IDS_START_AFTER_END">
        <source>印刷開始ﾍﾟｰｼﾞの値が印刷終了ﾍﾟｰｼﾞの値を上回っています。</source>
        <translation>The first page to print comes after the last page to print.</translation>
    </message>
    <message id="IDS_APP_TITLE">
        <source>Kestrin</source>
        <translation>Kestrin</translation>
    </message>
    <message id="IDS_IDLE_MESSAGE">
        <source>ﾚﾃﾞｨ</source>
        <translation>Ready</translation>
    </message>
    <message id="ID_FILE_NEW">
        <source>新規にﾌｧｲﾙを作成
新規ﾌｧｲﾙ</source>
        <translation>Create a new file
New File</translation>
    </message>
    <message id="ID_FILE_OPEN">
        <source>既存のﾌｧｲﾙを開く
開く</source>
        <translation>Open an existing file
Open</translation>
    </message>
    <message id="ID_FILE_PRINT_SETUP">
        <source>ﾌﾟﾘﾝﾀ/印刷設定の変更
ﾌﾟﾘﾝﾀの設定</source>
        <translation>Change the printer and print settings
Printer Setup</translation>
    </message>
    <message id="ID_FILE_PRINT">
        <source>作業中のﾌｧｲﾙを印刷
印刷</source>
        <translation>Print the current file
Print</translation>
    </message>
    <message id="ID_APP_ABOUT">
        <source>ﾌﾟﾛｸﾞﾗﾑの情報、ﾊﾞｰｼﾞｮﾝそして著作権を表示
ﾊﾞｰｼﾞｮﾝ情報</source>
        <translation>Show the program&apos;s information, version and copyright
About</translation>
    </message>
    <message id="ID_APP_EXIT">
        <source>ｱﾌﾟﾘｹｰｼｮﾝを終了し、ﾌｧｲﾙの保存を指示
終了</source>
        <translation>Quit the application
Exit</translation>
    </message>
    <message id="IDS_UNTITLED">
        <source>無題</source>
        <translation>Untitled</translation>
    </message>
    <message id="IDS_PRINT_ON_PORT">
        <source>%1 へ出力中</source>
        <translation>Printing to %1</translation>
    </message>
    <message id="IDS_PRINT_PAGE_NUM">
        <source>ﾍﾟｰｼﾞ %u</source>
        <translation>Page %u</translation>
    </message>
    <message id="IDP_FAILED_TO_OPEN_DOC">
        <source>ﾄﾞｷｭﾒﾝﾄを開くことに失敗しました。</source>
        <translation>Failed to open the document.</translation>
    </message>
    <message id="IDP_PARSE_INT_RANGE">
        <source>%1 から %2 までの整数を入力してください。</source>
        <translation>Enter a whole number from %1 to %2.</translation>
    </message>
    <message id="IDP_PARSE_UINT">
        <source>正の整数を入力してください。</source>
        <translation>Enter a positive whole number.</translation>
    </message>
    <message id="IDS_MENU_FILE">
        <source>ﾌｧｲﾙ(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message id="IDS_MENU_FILE_OPEN">
        <source>開く(&amp;O)...</source>
        <translation>&amp;Open...</translation>
    </message>
    <message id="IDS_MENU_PRINT_RANGE">
        <source>印刷範囲の設定(&amp;A)</source>
        <translation>Print R&amp;ange</translation>
    </message>
    <message id="IDS_MENU_PRINT_SETUP">
        <source>ﾌﾟﾘﾝﾀの設定(&amp;S)...</source>
        <translation>Printer &amp;Setup...</translation>
    </message>
    <message id="IDS_MENU_PRINT">
        <source>印刷(&amp;P)...</source>
        <translation>&amp;Print...</translation>
    </message>
    <message id="IDS_MENU_APP_EXIT">
        <source>終了(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message id="IDS_MENU_VIEW">
        <source>表示(&amp;V)</source>
        <translation>&amp;View</translation>
    </message>
    <message id="IDS_MENU_ZOOM">
        <source>ｽﾞｰﾑ(&amp;Z)</source>
        <translation>&amp;Zoom</translation>
    </message>
    <message id="IDS_MENU_ZOOM_IN">
        <source>拡大(&amp;L)</source>
        <translation>Zoom &amp;In</translation>
    </message>
    <message id="IDS_MENU_ZOOM_OUT">
        <source>縮小(&amp;S)</source>
        <translation>Zoom &amp;Out</translation>
    </message>
    <message id="IDS_MENU_ZOOM_ACTUAL">
        <source>等倍(&amp;N)</source>
        <translation>&amp;Actual Size</translation>
    </message>
    <message id="IDS_MENU_HELP">
        <source>ﾍﾙﾌﾟ(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message id="IDS_MENU_APP_ABOUT">
        <source>ﾊﾞｰｼﾞｮﾝ情報(&amp;A)...</source>
        <translation>&amp;About Kestrin...</translation>
    </message>
    <message id="IDS_POPUP_ZOOM_IN">
        <source>拡大(&amp;L)	Ctrl+U</source>
        <translation>Zoom &amp;In	Ctrl+U</translation>
    </message>
    <message id="IDS_POPUP_ZOOM_OUT">
        <source>縮小(&amp;S)	Ctrl+D</source>
        <translation>Zoom &amp;Out	Ctrl+D</translation>
    </message>
    <message id="IDS_POPUP_ZOOM_ACTUAL">
        <source>等倍表示(&amp;N)	Ctrl+0</source>
        <translation>&amp;Actual Size	Ctrl+0</translation>
    </message>
    <message id="IDS_PAGE_STATUS">
        <source>%d / %d ﾍﾟｰｼﾞ</source>
        <translation>Page %d / %d</translation>
    </message>
    <message id="IDS_LOADING_FORMS">
        <source>帳票を読み込んでいます (%1 件)</source>
        <translation>Reading forms (%1)</translation>
    </message>
    <message id="IDS_OPEN_FILTER">
        <source>Kestrin ﾌｧｲﾙ (*.ksf)</source>
        <translation>Kestrin files (*.ksf)</translation>
    </message>
    <message id="IDS_ABOUT_CAPTION">
        <source>ﾊﾞｰｼﾞｮﾝ情報</source>
        <translation>About Kestrin</translation>
    </message>
    <message id="IDS_ABOUT_PRODUCT">
        <source>Kestrin 帳票ビューア</source>
        <translation>Kestrin Form Viewer</translation>
    </message>
    <message id="IDS_ABOUT_VERSION">
        <source>Version 2.1</source>
        <translation>Version 2.1</translation>
    </message>
    <message id="IDS_ABOUT_PERIOD">
        <source>開発期間 : 2026年</source>
        <translation>Developed: 2026</translation>
    </message>
    <message id="IDS_SETUP_CAPTION">
        <source>ﾌﾟﾘﾝﾀの設定</source>
        <translation>Printer Setup</translation>
    </message>
    <message id="IDS_SETUP_GROUP">
        <source>ﾌﾟﾘﾝﾀ</source>
        <translation>Printer</translation>
    </message>
    <message id="IDS_SETUP_NAME">
        <source>ﾌﾟﾘﾝﾀ名(&amp;N):</source>
        <translation>&amp;Name:</translation>
    </message>
    <message id="IDS_SETUP_STATUS">
        <source>状態:</source>
        <translation>Status:</translation>
    </message>
    <message id="IDS_SETUP_TYPE">
        <source>種類:</source>
        <translation>Type:</translation>
    </message>
    <message id="IDS_SETUP_WHERE">
        <source>場所:</source>
        <translation>Where:</translation>
    </message>
    <message id="IDS_SETUP_COMMENT">
        <source>ｺﾒﾝﾄ:</source>
        <translation>Comment:</translation>
    </message>
    <message id="IDS_BUTTON_OK">
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message id="IDS_BUTTON_CANCEL">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="IDS_PRINTER_IDLE">
        <source>準備完了</source>
        <translation>Ready</translation>
    </message>
    <message id="IDS_PRINTER_PROCESSING">
        <source>印刷中</source>
        <translation>Printing</translation>
    </message>
    <message id="IDS_PRINTER_STOPPED">
        <source>一時停止</source>
        <translation>Paused</translation>
    </message>
    <message id="IDS_PRINTING_CAPTION">
        <source>印刷中</source>
        <translation>Printing</translation>
    </message>
    <message id="IDS_PRINTING_OBJECT">
        <source>を</source>
        <translation>on</translation>
    </message>
    <message id="IDS_PRINTING_CANCEL">
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
    <message id="IDS_RANGE_CAPTION">
        <source>印刷範囲の設定</source>
        <translation>Print Range</translation>
    </message>
    <message id="IDS_RANGE_FORM_GROUP">
        <source>帳票のﾌﾟﾛﾊﾟﾃｨ</source>
        <translation>Form Properties</translation>
    </message>
    <message id="IDS_RANGE_TITLE_LABEL">
        <source>ﾀｲﾄﾙ: </source>
        <translation>Title: </translation>
    </message>
    <message id="IDS_RANGE_PAGES_LABEL">
        <source>総ﾍﾟｰｼﾞ数:</source>
        <translation>Pages:</translation>
    </message>
    <message id="IDS_RANGE_SETTINGS_GROUP">
        <source>帳票の印刷設定</source>
        <translation>Form Print Settings</translation>
    </message>
    <message id="IDS_RANGE_ALL">
        <source>帳票全体(&amp;A)</source>
        <translation>&amp;All of the form</translation>
    </message>
    <message id="IDS_RANGE_PAGES">
        <source>範囲設定(&amp;S)</source>
        <translation>Pa&amp;ges</translation>
    </message>
    <message id="IDS_RANGE_GROUP">
        <source>印刷範囲</source>
        <translation>Print Range</translation>
    </message>
    <message id="IDS_RANGE_START">
        <source>開始ﾍﾟｰｼﾞ(&amp;F)</source>
        <translation>&amp;From page</translation>
    </message>
    <message id="IDS_RANGE_END">
        <source>終了ﾍﾟｰｼﾞ(&amp;L)</source>
        <translation>&amp;To page</translation>
    </message>
    <message id="IDS_RANGE_OK">
        <source>OK(&amp;O)</source>
        <translation>&amp;OK</translation>
    </message>
    <message id="IDS_RANGE_CANCEL">
        <source>ｷｬﾝｾﾙ(&amp;C)</source>
        <translation>&amp;Cancel</translation>
    </message>
    <message id="IDS_SETUP_JOB_GROUP">
        <source>印刷設定</source>
        <translation>Print Settings</translation>
    </message>
    <message id="IDS_SETUP_COPIES">
        <source>部数(&amp;C):</source>
        <translation>&amp;Copies:</translation>
    </message>
    <message id="IDS_SETUP_SIDES">
        <source>両面印刷(&amp;D):</source>
        <translation>&amp;Two-sided:</translation>
    </message>
    <message id="ID_ZOOM_FIT_WIDTH">
        <source>帳票を画面の幅に合わせて表示
幅に合わせる</source>
        <translation>Fit the form to the width of the window
Fit Width</translation>
    </message>
    <message id="ID_ZOOM_FIT_PAGE">
        <source>ﾍﾟｰｼﾞ全体を画面に合わせて表示
ﾍﾟｰｼﾞに合わせる</source>
        <translation>Fit the whole page into the window
Fit Page</translation>
    </message>
    <message id="ID_EDIT_FIND">
        <source>帳票の文字列を検索
検索</source>
        <translation>Find text in the forms
Find</translation>
    </message>
    <message id="ID_EDIT_FIND_NEXT">
        <source>次の検索結果を表示
次を検索</source>
        <translation>Show the next match
Find Next</translation>
    </message>
    <message id="ID_EDIT_FIND_PREV">
        <source>前の検索結果を表示
前を検索</source>
        <translation>Show the previous match
Find Previous</translation>
    </message>
    <message id="ID_CHECK_ALL">
        <source>すべての帳票にﾁｪｯｸを付ける
すべてﾁｪｯｸ</source>
        <translation>Check every form
Check All</translation>
    </message>
    <message id="ID_UNCHECK_ALL">
        <source>すべての帳票のﾁｪｯｸを外す
ﾁｪｯｸを外す</source>
        <translation>Uncheck every form
Uncheck All</translation>
    </message>
    <message id="ID_INVERT_CHECKS">
        <source>帳票のﾁｪｯｸを反転
ﾁｪｯｸを反転</source>
        <translation>Invert the forms&apos; checks
Invert Checks</translation>
    </message>
    <message id="ID_CHECK_FOUND">
        <source>検索で見つかった帳票にﾁｪｯｸを付ける
検索結果にﾁｪｯｸ</source>
        <translation>Check the forms the search found
Check Found</translation>
    </message>
    <message id="ID_INDICATOR_CHECKED">
        <source>ﾁｪｯｸ 99999 / 99999</source>
        <translation>Checked 99999 / 99999</translation>
    </message>
    <message id="ID_FILE_MRU_FILE1">
        <source>このﾌｧｲﾙを開く
最近使ったﾌｧｲﾙ</source>
        <translation>Open this file
Recent File</translation>
    </message>
    <message id="IDS_MENU_FIND">
        <source>検索(&amp;F)...</source>
        <translation>&amp;Find...</translation>
    </message>
    <message id="IDS_MENU_FIND_NEXT">
        <source>次を検索(&amp;N)</source>
        <translation>Find &amp;Next</translation>
    </message>
    <message id="IDS_MENU_FIND_PREV">
        <source>前を検索(&amp;P)</source>
        <translation>Find &amp;Previous</translation>
    </message>
    <message id="IDS_MENU_CHECK_ALL">
        <source>すべてﾁｪｯｸ(&amp;A)</source>
        <translation>Check &amp;All</translation>
    </message>
    <message id="IDS_MENU_UNCHECK_ALL">
        <source>すべてのﾁｪｯｸを外す(&amp;U)</source>
        <translation>&amp;Uncheck All</translation>
    </message>
    <message id="IDS_MENU_INVERT_CHECKS">
        <source>ﾁｪｯｸを反転(&amp;I)</source>
        <translation>&amp;Invert Checks</translation>
    </message>
    <message id="IDS_MENU_CHECK_FOUND">
        <source>検索結果の帳票にﾁｪｯｸ(&amp;R)</source>
        <translation>Check Search &amp;Results</translation>
    </message>
    <message id="IDS_MENU_ZOOM_FIT_WIDTH">
        <source>幅に合わせる(&amp;W)</source>
        <translation>Fit &amp;Width</translation>
    </message>
    <message id="IDS_MENU_ZOOM_FIT_PAGE">
        <source>ﾍﾟｰｼﾞに合わせる(&amp;P)</source>
        <translation>Fit &amp;Page</translation>
    </message>
    <message id="IDS_MENU_CHECKS">
        <source>ﾁｪｯｸ(&amp;C)</source>
        <translation>&amp;Checks</translation>
    </message>
    <message id="IDS_ZOOM_STATUS">
        <source>%d %%</source>
        <translation>%d %%</translation>
    </message>
    <message id="IDS_CHECKED_STATUS">
        <source>ﾁｪｯｸ %d / %d</source>
        <translation>Checked %d / %d</translation>
    </message>
    <message id="IDS_RECENT_MISSING">
        <source>ﾌｧｲﾙ %1 が見つかりません。最近使ったﾌｧｲﾙの一覧から削除しました。</source>
        <translation>File %1 was not found. It has been removed from the list of recent files.</translation>
    </message>
    <message id="IDS_FIND_CAPTION">
        <source>検索</source>
        <translation>Find</translation>
    </message>
    <message id="IDS_FIND_LABEL">
        <source>検索する文字列(&amp;N):</source>
        <translation>Fi&amp;nd what:</translation>
    </message>
    <message id="IDS_FIND_EXACT">
        <source>全角/半角と大文字/小文字を区別する(&amp;C)</source>
        <translation>Match width and &amp;case</translation>
    </message>
    <message id="IDS_FIND_BUTTON">
        <source>検索(&amp;F)</source>
        <translation>&amp;Find</translation>
    </message>
    <message id="IDS_FIND_COL_TITLE">
        <source>帳票</source>
        <translation>Form</translation>
    </message>
    <message id="IDS_FIND_COL_PAGE">
        <source>ﾍﾟｰｼﾞ</source>
        <translation>Page</translation>
    </message>
    <message id="IDS_FIND_COL_TEXT">
        <source>見つかった文字列</source>
        <translation>Text found</translation>
    </message>
    <message id="IDS_FIND_COUNT" numerus="yes">
        <source>%1 件見つかりました</source>
        <translation>
            <numerusform>%1 match found</numerusform>
            <numerusform>%1 matches found</numerusform>
        </translation>
    </message>
    <message id="IDS_FIND_NONE">
        <source>見つかりませんでした</source>
        <translation>Nothing found</translation>
    </message>
    <message id="IDS_FIND_RESULTS">
        <source>検索結果</source>
        <translation>Search Results</translation>
    </message>
    <message id="ID_LOAD_CANCEL">
        <source>ﾌｧｲﾙの読み込みを中止し、読み込んだ帳票だけを表示
読み込み中止</source>
        <translation>Stop reading the file and show the forms read so far
Stop Reading</translation>
    </message>
    <message id="ID_VIEW_FULL_SCREEN">
        <source>ｳｨﾝﾄﾞｳを画面全体に広げて表示
全画面表示</source>
        <translation>Show the window on the whole screen
Full Screen</translation>
    </message>
    <message id="ID_NEXT_FORM">
        <source>一覧の次の帳票を表示
次の帳票</source>
        <translation>Show the next form of the list
Next Form</translation>
    </message>
    <message id="ID_PREV_FORM">
        <source>一覧の前の帳票を表示
前の帳票</source>
        <translation>Show the previous form of the list
Previous Form</translation>
    </message>
    <message id="ID_FILE_RELOAD">
        <source>ﾌｧｲﾙを読み込み直す
再読み込み</source>
        <translation>Read the file again
Reload</translation>
    </message>
    <message id="ID_EDIT_COPY">
        <source>選択した文字列をｸﾘｯﾌﾟﾎﾞｰﾄﾞにｺﾋﾟｰ
ｺﾋﾟｰ</source>
        <translation>Copy the selected text to the clipboard
Copy</translation>
    </message>
    <message id="IDS_MENU_FULL_SCREEN">
        <source>全画面表示(&amp;U)</source>
        <translation>F&amp;ull Screen</translation>
    </message>
    <message id="IDS_MENU_NEXT_FORM">
        <source>次の帳票(&amp;X)</source>
        <translation>Ne&amp;xt Form</translation>
    </message>
    <message id="IDS_MENU_PREV_FORM">
        <source>前の帳票(&amp;B)</source>
        <translation>Pre&amp;vious Form</translation>
    </message>
    <message id="IDS_MENU_RELOAD">
        <source>再読み込み(&amp;R)</source>
        <translation>&amp;Reload</translation>
    </message>
    <message id="IDS_MENU_COPY">
        <source>ｺﾋﾟｰ(&amp;C)</source>
        <translation>&amp;Copy</translation>
    </message>
    <message id="IDS_ZOOM_STATUS_FIT_WIDTH">
        <source>%d %% 幅に合わせる</source>
        <translation>%d %% fit width</translation>
    </message>
    <message id="IDS_ZOOM_STATUS_FIT_PAGE">
        <source>%d %% ﾍﾟｰｼﾞに合わせる</source>
        <translation>%d %% fit page</translation>
    </message>
    <message id="IDS_ZOOM_ACCESSIBLE">
        <source>ｽﾞｰﾑ %1</source>
        <translation>Zoom %1</translation>
    </message>
    <message id="IDS_RELOAD_CHANGED">
        <source>ﾌｧｲﾙ %1 が変更されました。</source>
        <translation>File %1 has changed.</translation>
    </message>
    <message id="IDS_RELOAD_BUTTON">
        <source>再読み込み(&amp;R)</source>
        <translation>&amp;Reload</translation>
    </message>
    <message id="IDS_RELOAD_DISMISS">
        <source>閉じる</source>
        <translation>Close</translation>
    </message>
    <message id="IDS_RELOAD_REMOVED">
        <source>ﾌｧｲﾙ %1 が見つかりません。</source>
        <translation>File %1 was not found.</translation>
    </message>
    <message id="IDS_OPEN_FAILED_FILE">
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message id="IDS_CHECKS_WAIT_FOR_LOAD">
        <source>ﾁｪｯｸの変更はﾌｧｲﾙの読み込みが終わるまでできません</source>
        <translation>Checks can be changed once the file has been read</translation>
    </message>
    <message id="ID_FILE_EXPORT_FORM">
        <source>表示中の帳票を PDF または PostScript で保存
帳票のｴｸｽﾎﾟｰﾄ</source>
        <translation>Save the form shown as PDF or PostScript
Export Form</translation>
    </message>
    <message id="ID_FILE_EXPORT_CHECKED">
        <source>ﾁｪｯｸした帳票を PDF または PostScript で保存
ﾁｪｯｸした帳票のｴｸｽﾎﾟｰﾄ</source>
        <translation>Save the checked forms as PDF or PostScript
Export Checked Forms</translation>
    </message>
    <message id="ID_FILE_EXPORT_ALL">
        <source>すべての帳票を PDF または PostScript で保存
すべての帳票のｴｸｽﾎﾟｰﾄ</source>
        <translation>Save every form as PDF or PostScript
Export All Forms</translation>
    </message>
    <message id="ID_FILE_EXPORT_PAGE">
        <source>表示中のﾍﾟｰｼﾞを PNG または SVG で保存
ﾍﾟｰｼﾞのｴｸｽﾎﾟｰﾄ</source>
        <translation>Save the page shown as PNG or SVG
Export Page</translation>
    </message>
    <message id="IDS_MENU_EXPORT">
        <source>ｴｸｽﾎﾟｰﾄ(&amp;E)</source>
        <translation>&amp;Export</translation>
    </message>
    <message id="IDS_MENU_EXPORT_FORM">
        <source>表示中の帳票(&amp;C)...</source>
        <translation>&amp;Current Form...</translation>
    </message>
    <message id="IDS_MENU_EXPORT_CHECKED">
        <source>ﾁｪｯｸした帳票(&amp;K)...</source>
        <translation>Chec&amp;ked Forms...</translation>
    </message>
    <message id="IDS_MENU_EXPORT_ALL">
        <source>すべての帳票(&amp;L)...</source>
        <translation>A&amp;ll Forms...</translation>
    </message>
    <message id="IDS_MENU_EXPORT_PAGE">
        <source>表示中のﾍﾟｰｼﾞ(&amp;G)...</source>
        <translation>Current Pa&amp;ge...</translation>
    </message>
    <message id="IDS_EXPORT_FILTER_FORMS">
        <source>PDF (*.pdf);;PostScript (*.ps)</source>
        <translation>PDF (*.pdf);;PostScript (*.ps)</translation>
    </message>
    <message id="IDS_EXPORT_FILTER_PAGE">
        <source>PNG (*.png);;SVG (*.svg)</source>
        <translation>PNG (*.png);;SVG (*.svg)</translation>
    </message>
    <message id="IDS_EXPORTING">
        <source>%1 に書き出しています...</source>
        <translation>Writing %1...</translation>
    </message>
    <message id="IDS_EXPORT_STOP">
        <source>中止</source>
        <translation>Stop</translation>
    </message>
    <message id="IDS_TITLE_PARTIAL">
        <source>%1 (一部)</source>
        <translation>%1 (partial)</translation>
    </message>
    <message id="IDS_PARTIAL_STOPPED">
        <source>読み込みを中止しました</source>
        <translation>reading was stopped</translation>
    </message>
    <message id="IDS_PARTIAL_ERROR">
        <source>%1 件目の帳票でｴﾗｰ - %2</source>
        <translation>error in form %1 - %2</translation>
    </message>
    <message id="IDS_PARTIAL_STATUS">
        <source>%1 の一部だけを表示しています (%2 件): %3</source>
        <translation>Showing only part of %1 (forms read: %2): %3</translation>
    </message>
    <message id="IDS_STOP_LOAD_QUESTION" numerus="yes">
        <source>ﾌｧｲﾙの読み込みを中止しますか?
中止すると、ここまでに読み込んだ %1 件の帳票だけが残ります。</source>
        <translation>
            <numerusform>Stop reading the file?
If you stop, only the %1 form read so far is kept.</numerusform>
            <numerusform>Stop reading the file?
If you stop, only the %1 forms read so far are kept.</numerusform>
        </translation>
    </message>
    <message id="IDS_PRINT_PARTIAL">
        <source>%1 は最後まで読み込まれていません (%3)。
読み込んだ %2 件の帳票のうち、ﾁｪｯｸした帳票だけが印刷されます。
印刷しますか?</source>
        <translation>%1 has not been read to the end (%3).
Only the checked ones of the forms read so far (%2) will print.
Print?</translation>
    </message>
    <message id="IDS_PRINT_BUTTON">
        <source>印刷(&amp;P)</source>
        <translation>&amp;Print</translation>
    </message>
    <message id="IDS_PRINTER_STATUS">
        <source>ﾌﾟﾘﾝﾀ: %1</source>
        <translation>Printer: %1</translation>
    </message>
    <message id="IDS_PRINTER_DEFAULT">
        <source>既定のﾌﾟﾘﾝﾀ</source>
        <translation>Default printer</translation>
    </message>
    <message id="IDS_TITLE_COL_TITLE">
        <source>ﾀｲﾄﾙ</source>
        <translation>Title</translation>
    </message>
    <message id="IDS_TITLE_COL_PAGES">
        <source>ﾍﾟｰｼﾞ数</source>
        <translation>Pages</translation>
    </message>
    <message id="IDS_TITLE_COL_PAPER">
        <source>用紙</source>
        <translation>Paper</translation>
    </message>
    <message id="IDS_TITLE_COL_RANGE">
        <source>印刷範囲</source>
        <translation>Print range</translation>
    </message>
    <message id="IDS_TITLE_RANGE_ALL">
        <source>全体</source>
        <translation>All</translation>
    </message>
    <message id="IDS_TITLE_SORT_NOTE">
        <source>並べ替えは表示だけです。印刷はﾌｧｲﾙの順に行います</source>
        <translation>Sorting changes only the list. Forms print in file order</translation>
    </message>
    <message id="IDS_TITLE_SORTED">
        <source>%1 で並べ替えました。印刷はﾌｧｲﾙの順に行います</source>
        <translation>Sorted by %1. Forms print in file order</translation>
    </message>
    <message id="IDS_TITLE_FILE_ORDER">
        <source>ﾌｧｲﾙの順に表示しています</source>
        <translation>Shown in file order</translation>
    </message>
    <message id="IDS_PRINT_DLG_CAPTION">
        <source>印刷</source>
        <translation>Print</translation>
    </message>
    <message id="IDS_PRINT_DLG_JOB_GROUP">
        <source>印刷する帳票</source>
        <translation>Forms to print</translation>
    </message>
    <message id="IDS_PRINT_DLG_FORMS">
        <source>%1 件の帳票、%2 ﾍﾟｰｼﾞ</source>
        <translation>Forms: %1, pages: %2</translation>
    </message>
    <message id="IDS_PRINT_DLG_SHEETS">
        <source>用紙の枚数: %1</source>
        <translation>Sheets of paper: %1</translation>
    </message>
    <message id="IDS_PRINT_DLG_SHEET_COUNT">
        <source>%1 %2 枚</source>
        <translation>%1: %2</translation>
    </message>
</context>
</TS>
