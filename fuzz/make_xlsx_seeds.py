# Writes the workbook seeds of the XLSX fuzz target (first byte: mapping);
# with --large DIR, the one large workbook that long runs start from too.
import io, sys, zipfile
NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
R = 'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
def book(sheet, shared=None, styles=None, deflate=True):
    parts = {
        "[Content_Types].xml": '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>',
        "xl/workbook.xml": f'<workbook {NS} {R}><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>',
        "xl/_rels/workbook.xml.rels": '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>',
        "xl/worksheets/sheet1.xml": f'<worksheet {NS}><sheetData>{sheet}</sheetData></worksheet>',
    }
    if shared: parts["xl/sharedStrings.xml"] = f'<sst {NS}>' + "".join(f"<si>{s}</si>" for s in shared) + "</sst>"
    if styles: parts["xl/styles.xml"] = styles
    b = io.BytesIO()
    with zipfile.ZipFile(b, "w", zipfile.ZIP_DEFLATED if deflate else zipfile.ZIP_STORED) as z:
        for k, v in parts.items(): z.writestr(k, v)
    return b.getvalue()
if sys.argv[1] == "--large":
    # One workbook of some 300 KiB, stored uncompressed, for runs that must
    # reach large inputs (scripts/fuzz writes it beside the seeds).
    rows = ['<row r="1"><c r="A1" t="inlineStr"><is><t>Date</t></is></c><c r="B1" t="inlineStr"><is><t>Description</t></is></c>'
            '<c r="C1" t="inlineStr"><is><t>Amount</t></is></c></row>']
    for r in range(2, 2600):
        rows.append(f'<row r="{r}"><c r="A{r}"><v>{45000 + r % 400}</v></c>'
                    f'<c r="B{r}" t="inlineStr"><is><t>Shop {r}</t></is></c><c r="C{r}"><v>-{r % 97}.{r % 10}5</v></c></row>')
    open(f"{sys.argv[2]}/large.xlsx", "wb").write(b"@" + book("".join(rows), deflate=False))
    sys.exit(0)
out = sys.argv[1]
open(f"{out}/shared_strings.xlsx", "wb").write(b"@" + book(
    '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="s"><v>2</v></c></row>'
    '<row r="2"><c r="A2"><v>45306</v></c><c r="B2" t="s"><v>3</v></c><c r="C2"><v>-12.5</v></c></row>',
    ["<t>Date</t>", "<t>Description</t>", "<t>Amount</t>", "<r><t>Caf</t></r><r><t>é</t></r>"]))
open(f"{out}/inline_types.xlsx", "wb").write(b"A" + book(
    '<row r="3"><c r="B3" t="inlineStr"><is><t>2024-01-15</t></is></c><c r="C3" t="inlineStr"><is><t>Shop &amp; more</t></is></c>'
    '<c r="D3" t="b"><v>1</v></c><c r="E3" t="e"><v>#DIV/0!</v></c><c r="F3" t="d"><v>2024-01-15T00:00:00</v></c></row>'
    '<row r="5"><c r="B5"><v>1E-3</v></c><c r="XFD5"><v>0.1</v></c></row>', deflate=False))
styles = (f'<styleSheet {NS}><numFmts count="1"><numFmt numFmtId="164" formatCode="yyyy-mm-dd"/></numFmts>'
          '<cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="164"/></cellXfs></styleSheet>')
open(f"{out}/styled_no_refs.xlsx", "wb").write(b"D" + book(
    '<row><c><v>skip</v></c></row><row><c t="str"><v>Date</v></c><c t="str"><v>Description</v></c><c t="str"><v>Amount</v></c></row>'
    '<row><c s="1"><v>45000.75</v></c><c t="str"><v>Rent</v></c><c><v>900</v></c></row>', styles=styles))
