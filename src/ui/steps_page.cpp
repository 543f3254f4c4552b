/*
 * Holds a complete HTML instruction page as one raw string literal and supplies it as GBK bytes,
 * together with the path where it belongs. Nothing here writes the file; a caller has to combine
 * the two functions. The text quotes labels and limits from the program, such as 【强力模式】 and
 * 700*700 in the settings window, so a change there needs the same change here. New text must use
 * characters that GBK can hold and must not contain a closing parenthesis directly followed by a
 * straight double quote, which would end the literal early.
 */
#include "ui/steps_page.h"

#include "platform/files.h"
#include "platform/paths.h"
#include "text/encoding.h"

namespace cenlu {

namespace {

// Written in UTF-8 here and stored as GBK, the charset the page declares.
const char kStepsPage[] =
    R"(<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Transitional//EN" "http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd">
<html xmlns="http://www.w3.org/1999/xhtml">
<head>
<meta http-equiv="Content-Type" content="text/html; charset=gb2312" />
<title>无标题文档</title>
<style type="text/css">
body { font-family: "微软雅黑", "宋体", sans-serif; font-size: 14px; line-height: 1.8; color: #333; margin: 0; background: #f6f1f3; }
.page { width: 860px; margin: 20px auto; background: #fff; padding: 24px 40px; border: 1px solid #e3b5c6; }
h1 { font-size: 22px; color: #b5174c; text-align: center; border-bottom: 2px solid #d62c60; padding-bottom: 10px; }
h2 { font-size: 17px; color: #fff; background: #d62c60; padding: 4px 12px; margin-top: 28px; }
ol li { margin: 6px 0; }
.tip { background: #fff7e0; border-left: 4px solid #f0a500; padding: 6px 12px; margin: 10px 0; }
.key { color: #d62c60; font-weight: bold; }
</style>
</head>
<body>
<div class="page">
<h1>岑鹭成人用品宝贝复制数据包处理上传工具使用方法</h1>
<p>本页说明怎样用本工具配合淘宝助理，把数据包里的宝贝连同图片、手机端详情一起传到亲自己的店铺。整个过程一般要处理两到三次数据包，每次处理完，工具都会把新数据包的位置复制好，在助理里直接黏贴即可。</p>

<h2>一、第一次处理：把别处得到的数据包处理好并上传</h2>
<ol>
<li>打开本工具，在<span class="key">数据包CSV</span>一栏点【选择】，选中从供货商或别的店铺得到的数据包CSV文件（和它同名的图片文件夹要放在同一个文件夹里）。</li>
<li>点击【开始处理】，在设置窗口里选好保存文件夹、给数据包起个名字，按需要勾选选项，点【确定】。</li>
<li>底部提示“处理完成”以后，打开淘宝助理，进入【本地库存宝贝】，点【导入CSV】，在文件名一栏直接按 CTRL+V 黏贴，打开即可导入。</li>
<li>导入完成后，到助理的【图片空间】里新建一个文件夹，专门放这一批宝贝的图片。</li>
<li>回到【宝贝管理】，选中刚导入的宝贝，点【上传宝贝】，上传时图片文件夹选择刚才新建的文件夹。这样详情里的图片就全部进入亲自己的图片空间。</li>
</ol>
<div class="tip">第一次上传时宝贝的主图是一张占位图，这是正常的：主图会在后面的步骤里从已经上传好的图片中挑选。</div>

<h2>二、等待淘宝审核图片</h2>
<ol>
<li>成人用品类目的图片上传后要经过淘宝审核，通常一两天，最长可能要五天。</li>
<li>审核情况可以在【图片空间】里查看：图片上有“审核中”字样的还没有通过，没有标记的就已经通过了，被冻结的图片会单独标出。</li>
<li>审核期间不要删除图片空间里的图片，也不要改动刚才新建的文件夹。</li>
</ol>

<h2>三、上传成功但提示第一张宝贝图片失败：补上主图和手机端</h2>
<ol>
<li>图片审核通过后，在助理里把这批宝贝从线上下载下来，选中它们，点【导出CSV】，得到一个新的数据包。</li>
<li>用本工具处理这个导出的数据包（和第一次一样：选择、开始处理、确定）。工具会从已经上传好的详情图片里挑出主图，并还原手机端详情。</li>
<li>按处理完成后弹出的提示，在助理的【出售中的宝贝】或【线上仓库中的宝贝】里点【导入CSV】，CTRL+V 黏贴导入。</li>
<li>导入后再点【上传宝贝】，宝贝的主图和手机端详情就都有了。</li>
</ol>

<h2>四、避孕套商品资质校验失败</h2>
<ol>
<li>避孕套类宝贝需要两张商品资质图（包装背景图和包装正面图）。如果上传时提示商品资质校验失败，先在助理里导出这些宝贝，再把它们从【本地库存宝贝】里删除。</li>
<li>用本工具重新处理导出的数据包。第一次可以用默认的一般模式；如果上传后还提示资质图无效，第二次在设置窗口里选择<span class="key">【强力模式】</span>再处理，工具会检查图片尺寸，只选 700*700 以上的图片作为资质图。</li>
<li>在设置窗口里可以指定优先使用第几张图片作为包装背景图和包装正面图。</li>
<li>处理完成后在【本地库存宝贝】里点【导入CSV】，CTRL+V 黏贴导入，完善运费模板等信息后点【上传宝贝】。</li>
</ol>

<h2>五、详情使用了还没有审核通过的图片</h2>
<ol>
<li>如果上传时提示宝贝描述里使用了图片空间中未审核通过的图片，一般只要等图片审核通过后再上传一次即可。</li>
<li>如果有图片被冻结，就把这些宝贝导出来，用本工具再处理一次：工具会根据上传失败的提示去掉被冻结的图片，必要时从详情中按尺寸重新挑选主图。</li>
<li>处理完成后按提示导入CSV，再点【上传宝贝】。</li>
</ol>
<div class="tip">每次处理完成，底部状态栏会显示“处理完成 点击复制(数据包路径)”：单击可以再次复制路径，双击可以直接打开生成的数据包。</div>
</div>
</body>
</html>
)";

}  // namespace

// Converts afresh on each call. The conversion and the charset in the page's meta tag belong
// together: changing only one of them would make a browser show the Chinese text as garbage.
std::string StepsPageBytes() { return Utf8ToGbk(kStepsPage); }

// The file name is converted as well, because WorkDir returns byte text and both halves of the
// path must be in the same encoding when joined. As the result is byte text too, it needs
// FromBytes before it is shown or given to Qt.
std::string StepsPagePath() {
  return WorkDir() + kPathSeparator + Utf8ToGbk("岑鹭成人用品详细上传步骤.htm");
}

}  // namespace cenlu
